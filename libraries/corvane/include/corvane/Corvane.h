#pragma once
// Everything the Corvane library offers.
#include "corvane/Conversions.h"
#include "corvane/Placemark.h"
#include "corvane/Version.h"
#include "corvane/ZVCorvane.h"
#include "corvane/ZVLocation.h"
