/*
 * Shows the native open and save dialogs through GTK's file chooser and turns the request's
 * filters into GTK filters. Each call builds a dialog, hands the completion callback to its
 * "response" signal as a heap object and returns at once. The event loop later runs the signal
 * handler, which collects the chosen paths, releases the dialog and then calls the callback. The
 * parent window is looked up anew for each dialog, so the provider can be made before the window
 * exists.
 */
#include "tarn/shell/dialogs.hpp"

#include <string>
#include <utility>

namespace tarn::shell {

namespace {

// Each filter arrives with a floating reference, which the chooser takes over; nothing is left to
// release here.
void add_filters(GtkFileChooser* chooser, const std::vector<desktop::FileFilter>& filters) {
    for (const desktop::FileFilter& filter : filters) gtk_file_chooser_add_filter(chooser, make_file_filter(filter));
}

// Paths that are not UTF-8 cannot reach the page in JSON; they are left out.
std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
    std::vector<std::string> paths;
    // The list and its strings belong to the caller: each name is freed in the loop, the list
    // cells after it. No selection is a null list and gives an empty vector.
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = files; item != nullptr; item = item->next) {
        auto* name = static_cast<char*>(item->data);
        if (g_utf8_validate(name, -1, nullptr)) paths.emplace_back(name);
        g_free(name);
    }
    g_slist_free(files);
    return paths;
}

// Carries a callback through the signal's untyped data pointer; the response handler takes
// ownership back and deletes it.
template <typename Done>
struct Pending {
    Done done;
};

class NativeDialogs final : public DialogProvider {
public:
    explicit NativeDialogs(GtkWindow* const* parent) : parent_(parent) {}

    void open(const desktop::OpenDialogRequest& request, std::function<void(std::vector<std::string>)> done) override {
        // An empty title is passed as null, which leaves the title to the toolkit.
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            request.title.empty() ? nullptr : request.title.c_str(), *parent_, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
            nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_select_multiple(chooser, request.multiple);
        add_filters(chooser, request.filters);
        using Open = Pending<std::function<void(std::vector<std::string>)>>;
        // The handler must run once per dialog, since it deletes the pending callback. The paths
        // are read before the dialog is released, because they come from the chooser.
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                             std::unique_ptr<Open> pending(static_cast<Open*>(data));
                             std::vector<std::string> paths;
                             // With a response other than accept the list stays empty, which the
                             // callback receives as a cancelled dialog.
                             if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(d));
                             g_object_unref(d);
                             pending->done(std::move(paths));
                         }),
                         new Open{std::move(done)});
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    }

    void save(const desktop::SaveDialogRequest& request, std::function<void(std::optional<std::string>)> done) override {
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            request.title.empty() ? nullptr : request.title.c_str(), *parent_, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr,
            nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        add_filters(chooser, request.filters);
        if (!request.default_path.empty()) {
            // A suggested path: its folder is opened when it is absolute, and
            // its last part is the suggested name.
            gchar* base = g_path_get_basename(request.default_path.c_str());
            // With "/home/u/report.pdf" the dialog opens in "/home/u" and suggests "report.pdf";
            // with plain "report.pdf" only the name is set.
            if (g_path_is_absolute(request.default_path.c_str())) {
                gchar* folder = g_path_get_dirname(request.default_path.c_str());
                gtk_file_chooser_set_current_folder(chooser, folder);
                g_free(folder);
            }
            gtk_file_chooser_set_current_name(chooser, base);
            g_free(base);
        }
        using Save = Pending<std::function<void(std::optional<std::string>)>>;
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                             std::unique_ptr<Save> pending(static_cast<Save*>(data));
                             std::optional<std::string> path;
                             if (response == GTK_RESPONSE_ACCEPT) {
                                 std::vector<std::string> paths = chosen_paths(GTK_FILE_CHOOSER(d));
                                 // A chosen name that is not UTF-8 was left out by chosen_paths,
                                 // so the callback then gets nothing, as after a cancel.
                                 if (!paths.empty()) path = std::move(paths.front());
                             }
                             g_object_unref(d);
                             pending->done(std::move(path));
                         }),
                         new Save{std::move(done)});
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    }

private:
    // Address of the owner's window pointer, not the window itself; it must stay valid as long as
    // this provider is used.
    GtkWindow* const* parent_;
};

}  // namespace

GtkFileFilter* make_file_filter(const desktop::FileFilter& filter) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    // Patterns match case-sensitively: "nc" and "NC" are listed apart.
    for (const std::string& extension : filter.extensions) {
        // Extensions are expected without their dot: "nc" gives "*.nc", while ".nc" would give
        // "*..nc".
        const std::string pattern = "*." + extension;
        gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    }
    // A filter without patterns would match no file, so an empty extension list is shown as all
    // files.
    if (filter.extensions.empty()) gtk_file_filter_add_pattern(gtk_filter, "*");
    return gtk_filter;
}

std::unique_ptr<DialogProvider> make_native_dialogs(GtkWindow* const* parent) {
    return std::make_unique<NativeDialogs>(parent);
}

}  // namespace tarn::shell
