/*
 * Makes the engine's result types known to Qt's meta-type system, so that queued signals can copy
 * them between threads.
 */
#include "ui/worker_types.h"

namespace vireth {

void register_worker_types() {
    qRegisterMetaType<vireth::CheckResults>("vireth::CheckResults");
    qRegisterMetaType<vireth::CheckResult>("vireth::CheckResult");
    qRegisterMetaType<vireth::InstallStage>("vireth::InstallStage");
    qRegisterMetaType<vireth::Requirement>("vireth::Requirement");
    qRegisterMetaType<qint64>("qint64");
}

}  // namespace vireth
