#pragma once
// The program's name and version as the application object carries them:
// the organisation and name its settings are kept under, and its own file
// version (four numbers: the release and the build's revision), which the
// About box shows.

void nameTarvCfgEdit();
