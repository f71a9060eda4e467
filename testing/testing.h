// The test doubles of the program's seams and the rigs built on them. This
// header is the door of the testing room, which tests, fuzz targets,
// benchmarks and test tools link and the program never does.
#pragma once

#include "testing/fixed_time.h"
#include "testing/key_script.h"
#include "testing/memory_terminal.h"
#include "testing/persona_lines.h"
#include "testing/screen_rows.h"
#include "testing/script_harness.h"
#include "testing/scripted_user.h"
