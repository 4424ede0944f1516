#pragma once
// Types that cross from the worker threads to the interface thread in queued signals.

#include <QMetaType>

#include "engine/system_checks.h"

Q_DECLARE_METATYPE(vireth::CheckResults)

namespace vireth {

// Registers the check results map and the 64-bit progress values for queued delivery. Safe to
// call more than once; every worker calls it before its first connection is made.
void register_worker_types();

}  // namespace vireth
