#pragma once
// The program's icon: a satellite dish on a blue tile, painted at run time
// so the program needs no image plug-in.

#include <QIcon>

QIcon tarvCfgEditIcon();
