#pragma once
// Stands for an executable shipped without its icon files: while an object of this class
// lives, the resources compiled in from assets/vireth_resources.qrc are unregistered.

#include <QtGlobal>

#include "ui/icon_loader.h"

inline void unregister_compiled_resources() {
    Q_CLEANUP_RESOURCE(vireth_resources);
}
inline void register_compiled_resources_again() {
    Q_INIT_RESOURCE(vireth_resources);
}

namespace vireth::test_support {

class WithoutCompiledResources {
public:
    WithoutCompiledResources() {
        resources_directory();  // the loader's own one-time registration is done by now
        unregister_compiled_resources();
    }
    ~WithoutCompiledResources() { register_compiled_resources_again(); }
    WithoutCompiledResources(const WithoutCompiledResources&) = delete;
    WithoutCompiledResources& operator=(const WithoutCompiledResources&) = delete;
};

}  // namespace vireth::test_support
