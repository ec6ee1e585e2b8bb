// The record of the options that the scan of the command line fills: for
// the scan's own files alone; everyone else reads it through Given.
#pragma once

#include "control.h"

extern Options Scan;
