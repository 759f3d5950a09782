#pragma once

#include "platform/core/NumberFormat.h"

// Puts the process settings back after a test that changes them.
class ScopedFormatSettings {
public:
    explicit ScopedFormatSettings(const kv::FormatSettings &fs) : saved_(kv::formatSettings())
    {
        kv::setFormatSettings(fs);
    }
    ~ScopedFormatSettings() { kv::setFormatSettings(saved_); }

private:
    kv::FormatSettings saved_;
};
