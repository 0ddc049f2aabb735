#pragma once
#include "log_page.h"
