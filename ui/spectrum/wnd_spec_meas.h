// The result windows and parameter bar of the SA window.
#pragma once

#include "ui/spectrum/wnd_meas_num.h"
#include "ui/spectrum/wnd_peaktab.h"
#include "ui/spectrum/wnd_spe_mon.h"
