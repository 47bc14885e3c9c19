#include "ui/demux_dialogs.h"

#include "settings/messages.h"
#include "settings/text.h"
#include "ui/gui_messages.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"
#include "widgets/geometry.h"
#include "widgets/handlers.h"
#include "widgets/image_button.h"
#include "widgets/message_box.h"
#include "widgets/primitives.h"

#include <glib.h>

#include <memory>

namespace quarvelin {

namespace {

constexpr int kMsgCancel = 2;
constexpr int kMsgExists = 40;
constexpr int kMsgSaveAudioAs = 72;
constexpr int kMsgSaveAttachmentAs = 73;
constexpr int kMsgFileQuote = 86;
constexpr int kMsgOverwrite = 87;
constexpr int kMsgNumber = 93;
constexpr int kMsgAudioTrack = 95;
constexpr int kMsgSave = 96;
constexpr int kMsgCannotCreate = 97;
constexpr int kMsgAudioSaved = 98;
constexpr int kMsgOperationFailed = 99;
constexpr int kMsgAttachment = 100;
constexpr int kMsgFileNotFound = 101;
constexpr int kMsgAttachmentSaved = 102;
constexpr int kMsgSelectFolder = 103;
constexpr int kMsgAttachmentsSaved = 104;

const Widget* live_or_none(const Widget& window) { return window ? &window : nullptr; }

bool is_file(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }
bool is_folder(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

// "File `<path>' exists.\nDo you want to overwrite it?" over the dialog.
bool may_overwrite(const Widget& dialog, const std::string& path) {
    return !is_file(path) || msg_ask(live_or_none(dialog), msg(kMsgFileQuote) + path + msg(kMsgExists) + "\n" +
                                                                 msg(kMsgOverwrite));
}

// The box that says why a save refused its source: the analysed file is
// gone, or changed since it was read (nothing it offered is in it any
// more), or the analysis the dialog was opened over was replaced.
void show_refusal(const Widget* over, const SaveSource& source, SaveOutcome outcome) {
    if (outcome == SaveOutcome::source_not_found)
        msg_error(over, source.path + msg(kMsgFileNotFound));
    else if (outcome == SaveOutcome::source_changed)
        msg_error(over, msg(kMsgOperationFailed));
    else
        msg_error(over, msg(kMsgCannotCreate));
}

// A dialog saves only from the file it was opened over, as it was then: when
// the current analysis no longer describes that file, or the file is gone or
// was written since, a box over the dialog says so, and nothing is written.
bool source_still_analysed(const AppState& app, const Widget& dialog, const SaveSource& source) {
    std::optional<SaveOutcome> refused = source_refusal(app.analysis, source);
    if (!refused)
        return true;
    show_refusal(live_or_none(dialog), source, *refused);
    return false;
}

// Whether outcome is the refusal of a source checked when the save began.
bool refused_source(SaveOutcome outcome) {
    return outcome == SaveOutcome::source_not_found || outcome == SaveOutcome::source_changed ||
           outcome == SaveOutcome::analysis_replaced;
}

// The analysis flag for the time a handler runs an analysis of its own: the
// progress reports handle events, which must not start another one.
class Analysing {
public:
    explicit Analysing(AppState& app) : app_(app) { app_.analysing = true; }
    ~Analysing() { app_.analysing = false; }
    Analysing(const Analysing&) = delete;
    Analysing& operator=(const Analysing&) = delete;

private:
    AppState& app_;
};

// The frame all three dialogs share: a modal window over the main window
// with an embedded chooser above a row of controls and buttons.
struct DemuxDialog {
    Widget window;
    Widget chooser;
    Widget row;
};

DemuxDialog demux_dialog(AppState& app, const std::string& title, GtkFileChooserAction action) {
    Settings& settings = *app.settings;
    DemuxDialog d;
    d.window = window_new();
    window_set_title(d.window, title);
    window_set_transient_for(d.window, app.win);
    window_set_modal(d.window, true);
    Widget window = d.window;
    (void)connect(window, "delete-event",
                  [&settings, window](int) { return win_delete(settings, window, kWinSave.key); });
    container_set_border_width(d.window, 8);
    Widget column = vbox_new(false, 10);
    d.chooser = file_chooser_widget_new(action);
    file_chooser_set_show_hidden(d.chooser, true);
    box_pack_start(column, d.chooser, true, true, 0);
    d.row = hbox_new(false, 6);
    box_pack_start(column, d.row, false, false, 0);
    container_add(d.window, column);
    return d;
}

// Cancel, then to its left the action button, at the end of the row; the
// window's geometry restored and the window shown.
void finish_dialog(AppState& app, const DemuxDialog& d, const Pix& icon, const std::string& label,
                   ClickHandler action) {
    Settings& settings = *app.settings;
    Widget window = d.window;
    box_pack_end(d.row, gui_image_button(icon_close(), msg(kMsgCancel),
                                         [&settings, window] { return win_close(settings, window, kWinSave.key); }),
                 false, false, 0);
    box_pack_end(d.row, gui_image_button(icon, label, std::move(action)), false, false, 0);
    win_restore_geometry(settings, d.window, kWinSave);
    widget_show_all(d.window);
}

// The attachments of a Matroska result; none for any other.
std::vector<AttachmentPlace> current_attachments(const AppState& app) {
    if (app.analysis.filetype() != FileType::Mkv)
        return {};
    return attachment_places(app.analysis);
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        gchar* here = g_get_current_dir();
        std::string out = here ? here : ".";
        g_free(here);
        return out;
    }
    return path.substr(0, slash);
}

// The combo box's active row when it names one of count entries (a combo
// reports -1 while none is active).
std::optional<size_t> active_row(const Widget& combo, size_t count) {
    std::optional<int> row = combo_box_get_active(combo);
    if (!row || *row < 0 || static_cast<size_t>(*row) >= count)
        return std::nullopt;
    return static_cast<size_t>(*row);
}

// The chooser selects name (moving to its folder) and proposes its last part.
void propose(const Widget& chooser, const std::string& name) {
    file_chooser_select_filename(chooser, name);
    file_chooser_set_current_name(chooser, path_basename(name));
}

// ---- Save audio track as... ----

struct AudioDialog {
    AppState& app;
    SaveSource source;  // the file the tracks were found in
    DemuxDialog d;
    Widget combo;
    std::vector<AudioTrack> tracks;  // numbers and formats only
};

std::optional<AudioTrack> active_track(const AudioDialog& dialog) {
    std::optional<size_t> row = active_row(dialog.combo, dialog.tracks.size());
    if (!row)
        return std::nullopt;
    return dialog.tracks[*row];
}

bool gui_save_audio_as_changed(const std::string& path, const AudioDialog& dialog) {
    std::optional<AudioTrack> track = active_track(dialog);
    if (!track)
        return false;
    propose(dialog.d.chooser, audio_track_file_name(path, *track));
    return true;
}

bool gui_save_audio_as_ok(AudioDialog& dialog) {
    AppState& app = dialog.app;
    std::optional<std::string> target = file_chooser_get_filename(dialog.d.chooser);
    std::optional<AudioTrack> track = active_track(dialog);
    if (!target || !track || app.analysing)
        return false;
    if (!source_still_analysed(app, dialog.d.window, dialog.source))
        return false;
    if (!may_overwrite(dialog.d.window, *target))
        return false;
    const SaveSource& source = dialog.source;
    std::optional<SaveTarget> prepared = SaveTarget::create(*target, source.path);
    if (!prepared) {
        msg_error(live_or_none(dialog.d.window), msg(kMsgCannotCreate));
        return false;
    }
    (void)win_close(*app.settings, dialog.d.window, kWinSave.key);

    // The extraction's windows belong to no other window: the analysis it
    // runs is not the one the main window shows.
    GuiProgress progress{Widget{}};
    GuiMessages messages{Widget{}};
    AnalysisServices services{*app.settings, progress, messages};
    SaveOutcome outcome;
    {
        Analysing analysing(app);
        outcome = extract_audio_track(source, track->number, *prepared, services);
    }
    if (outcome == SaveOutcome::saved)
        msg_info(live_or_none(app.win), msg(kMsgAudioSaved) + *target + "'");
    else if (refused_source(outcome))
        show_refusal(live_or_none(app.win), source, outcome);
    else if (outcome != SaveOutcome::aborted)
        msg_error(live_or_none(app.win), msg(kMsgOperationFailed));
    return outcome == SaveOutcome::saved;
}

// ---- Save attachment as... ----

struct AttachmentDialog {
    AppState& app;
    SaveSource source;  // the file the attachments were found in
    DemuxDialog d;
    Widget combo;
    std::vector<AttachmentPlace> attachments;
};

std::optional<int64_t> active_attachment(const AttachmentDialog& dialog) {
    std::optional<size_t> row = active_row(dialog.combo, dialog.attachments.size());
    if (!row)
        return std::nullopt;
    return static_cast<int64_t>(*row) + 1;
}

bool gui_save_attachment_as_changed(const std::string& path, const AttachmentDialog& dialog) {
    std::optional<int64_t> index = active_attachment(dialog);
    if (!index)
        return false;
    propose(dialog.d.chooser, attachment_file_name(path, dialog.attachments, *index));
    return true;
}

bool gui_save_attachment_as_ok(AttachmentDialog& dialog) {
    AppState& app = dialog.app;
    std::optional<std::string> target = file_chooser_get_filename(dialog.d.chooser);
    std::optional<int64_t> index = active_attachment(dialog);
    if (!target || !index)
        return false;
    if (!source_still_analysed(app, dialog.d.window, dialog.source))
        return false;
    if (!may_overwrite(dialog.d.window, *target))
        return false;
    const SaveSource& source = dialog.source;
    std::optional<SaveTarget> prepared = SaveTarget::create(*target, source.path);
    if (!prepared) {
        msg_error(live_or_none(dialog.d.window), msg(kMsgCannotCreate));
        return false;
    }
    SaveOutcome outcome = save_attachment(source, dialog.attachments[static_cast<size_t>(*index - 1)], *prepared);
    if (refused_source(outcome)) {
        show_refusal(live_or_none(dialog.d.window), source, outcome);
        return false;
    }
    (void)win_close(*app.settings, dialog.d.window, kWinSave.key);
    if (outcome == SaveOutcome::saved)
        msg_info(live_or_none(app.win), msg(kMsgAttachmentSaved) + *target + "'");
    else
        msg_error(live_or_none(app.win), msg(kMsgOperationFailed));
    return outcome == SaveOutcome::saved;
}

// ---- Save attachments in... ----

struct FolderDialog {
    AppState& app;
    SaveSource source;
    DemuxDialog d;
    std::vector<AttachmentPlace> attachments;
};

bool gui_save_attachments_in_ok(FolderDialog& dialog) {
    AppState& app = dialog.app;
    std::optional<std::string> folder = file_chooser_get_filename(dialog.d.chooser);
    if (!folder || !is_folder(*folder))
        return false;
    if (!source_still_analysed(app, dialog.d.window, dialog.source))
        return false;
    const SaveSource& source = dialog.source;
    const Widget* over_dialog = live_or_none(dialog.d.window);
    SaveOutcome outcome = save_attachments_in(source, dialog.attachments, *folder, [over_dialog](int64_t) {
        msg_error(over_dialog, msg(kMsgOperationFailed));
    });
    if (refused_source(outcome)) {
        show_refusal(over_dialog, source, outcome);
        return false;
    }
    if (outcome == SaveOutcome::cannot_create) {
        msg_error(over_dialog, msg(kMsgCannotCreate));
        return false;
    }
    (void)win_close(*app.settings, dialog.d.window, kWinSave.key);
    msg_info(live_or_none(app.win), msg(kMsgAttachmentsSaved) + *folder + "'");
    return true;
}

}  // namespace

std::string audio_track_row(const AudioTrack& track, size_t tracks) {
    std::string row = msg(kMsgAudioTrack);
    if (tracks > 1)
        row += msg(kMsgNumber) + std::to_string(track.number);
    return row + " (" + track.format + ")";
}

std::string attachment_row(int64_t index, size_t attachments) {
    std::string row = msg(kMsgAttachment);
    if (attachments > 1)
        row += msg(kMsgNumber) + std::to_string(index);
    return row;
}

std::string audio_track_file_name(const std::string& path, const AudioTrack& track) {
    std::string extension = track.format;
    for (char& c : extension)
        c = g_ascii_tolower(c);
    return path_set_extension(path, std::to_string(track.number) + "." + extension);
}

std::string attachment_file_name(const std::string& path, const std::vector<AttachmentPlace>& attachments,
                                 int64_t index) {
    if (index < 1 || static_cast<size_t>(index) > attachments.size())
        return folder_of(path);
    return folder_of(path) + "/" +
           attachment_safe_name(attachments[static_cast<size_t>(index - 1)].file_name, index);
}

bool gui_save_audio_as(AppState& app) {
    std::vector<AudioTrack> tracks = stream_audio_list(app.analysis);
    std::optional<SaveSource> source = analysed_file(app.analysis);
    if (tracks.empty() || !source) {
        widget_grab_focus(app.text);
        return false;
    }
    // The stream objects belong to the current analysis, which may be gone
    // by the time Save is pressed; the extraction finds its own.
    for (AudioTrack& track : tracks)
        track.aud = nullptr;
    // The dialog data lives as long as the handlers that use it.
    auto dialog = std::make_shared<AudioDialog>(AudioDialog{
        app, *source, demux_dialog(app, msg(kMsgSaveAudioAs), GTK_FILE_CHOOSER_ACTION_SAVE), {}, tracks});
    dialog->combo = combo_box_new_text();
    for (const AudioTrack& track : tracks)
        combo_box_append_text(dialog->combo, audio_track_row(track, tracks.size()));
    box_pack_start(dialog->d.row, dialog->combo, false, false, 0);
    const std::string path = source->path;
    (void)connect(dialog->combo, "changed", [path, dialog] { return gui_save_audio_as_changed(path, *dialog); });
    combo_box_set_active(dialog->combo, 0);
    finish_dialog(app, dialog->d, icon_save(), msg(kMsgSave), [dialog] { return gui_save_audio_as_ok(*dialog); });
    widget_grab_focus(app.text);
    return true;
}

bool gui_save_attachment_as(AppState& app) {
    std::vector<AttachmentPlace> attachments = current_attachments(app);
    std::optional<SaveSource> source = analysed_file(app.analysis);
    if (attachments.empty() || !source) {
        widget_grab_focus(app.text);
        return false;
    }
    auto dialog = std::make_shared<AttachmentDialog>(AttachmentDialog{
        app, *source, demux_dialog(app, msg(kMsgSaveAttachmentAs), GTK_FILE_CHOOSER_ACTION_SAVE), {}, attachments});
    dialog->combo = combo_box_new_text();
    for (size_t i = 0; i < attachments.size(); ++i)
        combo_box_append_text(dialog->combo, attachment_row(static_cast<int64_t>(i + 1), attachments.size()));
    box_pack_start(dialog->d.row, dialog->combo, false, false, 0);
    const std::string path = source->path;
    (void)connect(dialog->combo, "changed",
                  [path, dialog] { return gui_save_attachment_as_changed(path, *dialog); });
    combo_box_set_active(dialog->combo, 0);
    finish_dialog(app, dialog->d, icon_save(), msg(kMsgSave),
                  [dialog] { return gui_save_attachment_as_ok(*dialog); });
    widget_grab_focus(app.text);
    return true;
}

bool gui_save_attachments_in(AppState& app) {
    std::vector<AttachmentPlace> attachments = current_attachments(app);
    std::optional<SaveSource> source = analysed_file(app.analysis);
    if (attachments.empty() || !source) {
        widget_grab_focus(app.text);
        return false;
    }
    auto dialog = std::make_shared<FolderDialog>(FolderDialog{
        app, *source, demux_dialog(app, msg(kMsgSelectFolder), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER), attachments});
    const std::string& path = source->path;
    if (size_t slash = path.rfind('/'); slash != std::string::npos)
        file_chooser_set_current_folder(dialog->d.chooser, path.substr(0, slash + 1));
    // The same word in both languages.
    finish_dialog(app, dialog->d, icon_save(), "Ok", [dialog] { return gui_save_attachments_in_ok(*dialog); });
    widget_grab_focus(app.text);
    return true;
}

}  // namespace quarvelin
