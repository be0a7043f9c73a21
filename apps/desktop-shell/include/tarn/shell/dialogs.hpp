#pragma once
// The native open and save dialogs (GtkFileChooserNative), shown without a
// nested loop: each answers from its response signal.

#include <gtk/gtk.h>

#include <memory>

#include "tarn/shell/shell.hpp"

namespace tarn::shell {

// The dialog filter of one page filter: "*.<extension>" per extension, or
// every file when the list is empty. A floating reference.
GtkFileFilter* make_file_filter(const desktop::FileFilter& filter);

// Dialogs parented to the window that *parent points to when they open.
std::unique_ptr<DialogProvider> make_native_dialogs(GtkWindow* const* parent);

}  // namespace tarn::shell
