#pragma once
// A window that shows rows of the database file. When the file is replaced
// under it (a restore), the session reconnects and every dataset closes on
// the way; the main window then asks each open window of this kind to load
// its rows again, so that nothing looks lost.
namespace tolvaris {

class ReloadsRows {
public:
    virtual ~ReloadsRows() = default;
    // Loads the rows again as the window last asked for them (its statement,
    // its search), and whatever lists it fills from the file.
    virtual void reloadRows() = 0;
};

} // namespace tolvaris
