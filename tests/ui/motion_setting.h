#pragma once
// Sets whether motion is reduced for one test's duration and puts back what was there.

#include "ui/animations/effects.h"

namespace vireth::test_support {

class MotionSetting {
public:
    explicit MotionSetting(bool reduced) : _before(motion_reduced()) {
        set_motion_reduced(reduced);
    }
    ~MotionSetting() { set_motion_reduced(_before); }
    MotionSetting(const MotionSetting&) = delete;
    MotionSetting& operator=(const MotionSetting&) = delete;

private:
    bool _before;
};

}  // namespace vireth::test_support
