#pragma once
// Types that cross from the worker threads to the interface thread in queued signals.

#include <QMetaType>

#include "engine/system_checks.h"

namespace vireth {

// What the progress reports that follow count: the bytes of a download, the entries of an
// extraction, or nothing at all while a runtime installer runs.
enum class InstallStage { DOWNLOADING, EXTRACTING, RUNNING_INSTALLER };

}  // namespace vireth

Q_DECLARE_METATYPE(vireth::CheckResults)
Q_DECLARE_METATYPE(vireth::InstallStage)

namespace vireth {

// Registers the check results map, the install stage and the 64-bit progress values for queued
// delivery. Safe to call more than once; every worker calls it before its first connection is made.
void register_worker_types();

}  // namespace vireth
