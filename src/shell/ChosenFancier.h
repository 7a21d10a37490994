#pragma once

// The fancier the user chose last in PLOMAR (by a search, or the one a download read): the
// linking window shows him again when it opens, and the fancier window opens at him. The
// program holds one and hands it to those windows.
struct ChosenFancier {
    int id = 0; // 0: none chosen
};
