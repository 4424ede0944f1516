#pragma once
// Types that cross from the worker threads to the interface thread in queued signals.

#include <QMetaType>

#include "engine/requirements/requirements_public.h"
#include "engine/transfer/transfer_public.h"

Q_DECLARE_METATYPE(vireth::CheckResults)
Q_DECLARE_METATYPE(vireth::CheckResult)
Q_DECLARE_METATYPE(vireth::InstallStage)
Q_DECLARE_METATYPE(vireth::Requirement)

namespace vireth {

// Registers the check results, the install stage, the requirement and the 64-bit progress
// values for queued delivery. Safe to call more than once; every worker calls it before its
// first connection is made.
void register_worker_types();

}  // namespace vireth
