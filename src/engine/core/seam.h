#pragma once
// The one way the engine lets a test stand in for the system: a replaceable function that
// answers as the platform does until a test puts another in its place.

#include <mutex>
#include <utility>

namespace vireth {

// Holds the stand-in for one of the platform's answers. Workers read it while a test may
// replace it, so both sides take its lock; the function itself is called unlocked, on a copy.
template <typename Function>
class Seam {
public:
    // An empty function puts the platform's own answer back.
    void replace(Function stand_in) {
        const std::lock_guard lock(_mutex);
        _stand_in = std::move(stand_in);
    }

    // The stand-in if a test has put one in place, otherwise `platform_answer`.
    template <typename Platform, typename... Arguments>
    auto call(Platform&& platform_answer, Arguments&&... arguments) const {
        Function stand_in;
        {
            const std::lock_guard lock(_mutex);
            stand_in = _stand_in;
        }
        return stand_in
                   ? stand_in(std::forward<Arguments>(arguments)...)
                   : std::forward<Platform>(platform_answer)(std::forward<Arguments>(arguments)...);
    }

private:
    mutable std::mutex _mutex;
    Function _stand_in;
};

}  // namespace vireth
