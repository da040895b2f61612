/*
 * Biometrics whose supported and authenticate results come from public fields, with each
 * authenticate call counted in prompts.
 */
#pragma once

#include "core/app_lock.h"

namespace otterterm::test {

class FakeBiometrics : public Biometrics {
public:
    bool isSupported = false;
    bool answer = false;
    int prompts = 0;

    QCoro::Task<bool> supported() override { co_return isSupported; }
    QCoro::Task<bool> authenticate(QString) override {
        ++prompts;
        co_return answer;
    }
};

} // namespace otterterm::test
