#pragma once
// The one door to the operating system. Engine and interface code reach Windows (or, on
// Linux, Wine standing in for it) only through these functions; CMake picks the
// implementation file for the target system. Each concern has a header of its own.

#include "platform/files.h"
#include "platform/foreground.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/stop_requested.h"
