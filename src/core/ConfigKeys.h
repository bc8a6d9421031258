#pragma once

// Every configuration key, named once, with its built-in default. Code
// reads and writes settings through these names (config.get<int>(
// keys::historyMaxEntries)), never through a spelled-out string, so a
// mistyped key does not compile. The defaults table is built from this
// list, so no key exists without a default; tests/core/test_config_keys
// also fails on a key string given to the store anywhere in src/ that is
// not listed here.
//
// X(name, "Group/key", default expression, check): a key without a group
// lives in [General]. The check is what a stored value may be (its range,
// its set of words or its form, core/ConfigCheck.h); a value outside it
// reads as the default. Both expressions are evaluated in Config.cpp,
// where BOOL, INT(min, max) and the other checks are spelled out.
#define KV_CONFIG_KEYS(X)                                                                                              \
    /* General */                                                                                                      \
    X(firstRun, "first_run", true, BOOL)                                                                               \
    X(language, "language", QStringLiteral(""), TEXT)                                                                  \
    X(theme, "theme", QStringLiteral("dark"), WORDS("dark", "light", "system"))                                        \
    X(asAdmin, "as_admin", false, BOOL)                                                                                \
    X(startOnBoot, "start_on_boot", false, BOOL)                                                                       \
    X(portable, "portable", false, BOOL)                                                                               \
    X(soundEnabled, "sound_enabled", false, BOOL)                                                                      \
    X(logEnabled, "log_enabled", true, BOOL)                                                                           \
    /* Hotkeys: key code and modifier bits of the first chord ("16777264, 0" is F1) */                                 \
    X(hotkeySnip, "Hotkey/snip", QStringLiteral("16777264, 0"), HOTKEY)                                                \
    X(hotkeyPaste, "Hotkey/paste", QStringLiteral("16777266, 0"), HOTKEY)                                              \
    X(hotkeyTogglePasters, "Hotkey/toggle_pasters", QStringLiteral(""), HOTKEY)                                        \
    X(hotkeySwitchGroup, "Hotkey/switch_group", QStringLiteral(""), HOTKEY)                                            \
    X(hotkeySnipAndPin, "Hotkey/snip_and_pin", QStringLiteral(""), HOTKEY)                                             \
    X(hotkeySnipToFile, "Hotkey/snip_to_file", QStringLiteral(""), HOTKEY)                                             \
    X(hotkeySnipFullscreen, "Hotkey/snip_fullscreen", QStringLiteral(""), HOTKEY)                                      \
    X(hotkeyOcr, "Hotkey/ocr", QStringLiteral(""), HOTKEY)                                                             \
    X(hotkeyWinClickSnip, "Hotkey/win_click_snip", true, BOOL)                                                         \
    /* Snipping and annotation */                                                                                      \
    X(snipAutoDetectWindow, "Snip/auto_detect_window", true, BOOL)                                                     \
    X(snipDetectControls, "Snip/detect_controls", false, BOOL)                                                         \
    X(snipShowMagnifier, "Snip/show_magnifier", true, BOOL)                                                            \
    X(snipShowHints, "Snip/show_hints", true, BOOL)                                                                    \
    X(snipAskForConfirmOnEsc, "Snip/ask_for_confirm_on_esc", false, BOOL)                                              \
    X(snipBorderColor, "Snip/border_color", QStringLiteral("#1E90FF"), COLOUR)                                         \
    X(snipCopyThenPin, "Snip/copy_then_pin", false, BOOL)                                                              \
    X(snipDefaultTool, "Snip/default_tool", 0, INT(0, 13))                                                            \
    X(snipScrollMaxHeight, "Snip/scroll_max_height", 20000, INT(1, 100000))                                            \
    X(annotationColor, "Annotation/color", QStringLiteral("#FF0000"), COLOUR)                                          \
    X(annotationWidth, "Annotation/width", 3, INT(1, 64))                                                              \
    /* Pinned images */                                                                                                \
    X(pasteDefaultOpacity, "Paste/default_opacity", 1.0, REAL(0.1, 1.0))                                               \
    X(pasteZoomStep, "Paste/zoom_step", 1.1, REAL(1.01, 2.0))                                                          \
    X(pasteRememberPosition, "Paste/remember_position", true, BOOL)                                                    \
    X(pasteThumbnailSize, "Paste/thumbnail_size", 96, INT(32, 256))                                                    \
    X(pasteBorderVisible, "Paste/border_visible", true, BOOL)                                                          \
    X(pasteMaxGroups, "Paste/max_groups", 5, INT(1, 9))                                                                \
    X(pasteWheelPlain, "Paste/wheel_plain", QStringLiteral("zoom"), WHEEL)                                             \
    X(pasteWheelCtrl, "Paste/wheel_ctrl", QStringLiteral("opacity"), WHEEL)                                            \
    X(pasteWheelShift, "Paste/wheel_shift", QStringLiteral("rotate"), WHEEL)                                           \
    /* Settings dialog, output, history, text recognition, translation, update */                                      \
    X(settingsLastPage, "Settings/last_page", QStringLiteral("general"), WORDS("general", "snip", "output", "paste", "control", "translate", "about")) \
    X(outputSaveDir, "Output/save_dir", defaultSaveDir(), FOLDER)                                                      \
    X(outputFilenameTemplate, "Output/filename_template", QStringLiteral("Korvane_yyyy-MM-dd_HH-mm-ss"), TEXT)         \
    X(outputFormat, "Output/format", QStringLiteral("png"), IMAGE_FORMAT)                                              \
    X(outputJpegQuality, "Output/jpeg_quality", 90, INT(1, 100))                                                       \
    X(outputCopyPathAfterSave, "Output/copy_path_after_save", false, BOOL)                                             \
    X(historyMaxEntries, "History/max_entries", 100, INT(0, 100000))                                                   \
    X(historyPreloadCount, "History/preload_count", 30, INT(0, 100000))                                                \
    X(ocrLanguage, "Ocr/language", QStringLiteral(""), TEXT)                                                           \
    X(ocrEngine, "Ocr/engine", QStringLiteral("rapid"), WORDS("rapid", "windows", "tesseract"))                        \
    X(translateProvider, "Translate/provider", QStringLiteral("google"), WORDS("google", "deepl", "azure"))            \
    X(translateTarget, "Translate/target", QStringLiteral(""), TEXT)                                                   \
    X(translateAzureEndpoint, "Translate/azure_endpoint", QStringLiteral(""), TEXT)                                    \
    X(translateAzureRegion, "Translate/azure_region", QStringLiteral(""), TEXT)                                        \
    X(translateAzureKey, "Translate/azure_key", QStringLiteral(""), TEXT)                                              \
    X(translateDeeplKey, "Translate/deepl_key", QStringLiteral(""), TEXT)                                              \
    X(translateDeeplBuiltinExhausted, "Translate/deepl_builtin_exhausted", false, BOOL)                                \
    X(updateLastFeed, "Update/last_feed", 0, INT(0, 9000000000000000))

namespace kv::keys {

#define KV_DECLARE_CONFIG_KEY(name, text, def, check) inline constexpr char name[] = text;
KV_CONFIG_KEYS(KV_DECLARE_CONFIG_KEY)
#undef KV_DECLARE_CONFIG_KEY

} // namespace kv::keys
