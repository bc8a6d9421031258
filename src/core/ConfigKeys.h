#pragma once

// Every configuration key, named once, with its built-in default. Code
// reads and writes settings through these names (config.get<int>(
// keys::historyMaxEntries)), never through a spelled-out string, so a
// mistyped key does not compile. The defaults table is built from this
// list, so no key exists without a default; tests/core/test_config_keys
// also fails on a key string given to the store anywhere in src/ that is
// not listed here.
//
// X(name, "Group/key", default expression): a key without a group lives in
// [General]. The default expressions are evaluated in Config.cpp.
#define KV_CONFIG_KEYS(X)                                                                    \
    /* General */                                                                            \
    X(firstRun, "first_run", true)                                                           \
    X(language, "language", QStringLiteral(""))                                              \
    X(theme, "theme", QStringLiteral("dark"))                                                \
    X(asAdmin, "as_admin", false)                                                            \
    X(startOnBoot, "start_on_boot", false)                                                   \
    X(portable, "portable", false)                                                           \
    X(soundEnabled, "sound_enabled", false)                                                  \
    X(logEnabled, "log_enabled", true)                                                       \
    /* Hotkeys: key code and modifier bits of the first chord ("16777264, 0" is F1) */       \
    X(hotkeySnip, "Hotkey/snip", QStringLiteral("16777264, 0"))                              \
    X(hotkeyPaste, "Hotkey/paste", QStringLiteral("16777266, 0"))                            \
    X(hotkeyTogglePasters, "Hotkey/toggle_pasters", QStringLiteral(""))                      \
    X(hotkeySwitchGroup, "Hotkey/switch_group", QStringLiteral(""))                          \
    X(hotkeySnipAndPin, "Hotkey/snip_and_pin", QStringLiteral(""))                           \
    X(hotkeySnipToFile, "Hotkey/snip_to_file", QStringLiteral(""))                           \
    X(hotkeySnipFullscreen, "Hotkey/snip_fullscreen", QStringLiteral(""))                    \
    X(hotkeyOcr, "Hotkey/ocr", QStringLiteral(""))                                           \
    X(hotkeyWinClickSnip, "Hotkey/win_click_snip", true)                                     \
    /* Snipping and annotation */                                                            \
    X(snipAutoDetectWindow, "Snip/auto_detect_window", true)                                 \
    X(snipDetectControls, "Snip/detect_controls", false)                                     \
    X(snipShowMagnifier, "Snip/show_magnifier", true)                                        \
    X(snipShowHints, "Snip/show_hints", true)                                                \
    X(snipAskForConfirmOnEsc, "Snip/ask_for_confirm_on_esc", false)                          \
    X(snipBorderColor, "Snip/border_color", QStringLiteral("#1E90FF"))                       \
    X(snipCopyThenPin, "Snip/copy_then_pin", false)                                          \
    X(snipDefaultTool, "Snip/default_tool", 0)                                               \
    X(snipScrollMaxHeight, "Snip/scroll_max_height", 20000)                                  \
    X(annotationColor, "Annotation/color", QStringLiteral("#FF0000"))                        \
    X(annotationWidth, "Annotation/width", 3)                                                 \
    /* Pinned images */                                                                      \
    X(pasteDefaultOpacity, "Paste/default_opacity", 1.0)                                     \
    X(pasteZoomStep, "Paste/zoom_step", 1.1)                                                 \
    X(pasteRememberPosition, "Paste/remember_position", true)                                \
    X(pasteThumbnailSize, "Paste/thumbnail_size", 96)                                        \
    X(pasteBorderVisible, "Paste/border_visible", true)                                      \
    X(pasteMaxGroups, "Paste/max_groups", 5)                                                 \
    X(pasteWheelPlain, "Paste/wheel_plain", QStringLiteral("zoom"))                          \
    X(pasteWheelCtrl, "Paste/wheel_ctrl", QStringLiteral("opacity"))                         \
    X(pasteWheelShift, "Paste/wheel_shift", QStringLiteral("rotate"))                        \
    /* Settings dialog, output, history, text recognition, translation, update */            \
    X(settingsLastPage, "Settings/last_page", QStringLiteral("general"))                     \
    X(outputSaveDir, "Output/save_dir", defaultSaveDir())                                    \
    X(outputFilenameTemplate, "Output/filename_template", QStringLiteral("Korvane_yyyy-MM-dd_HH-mm-ss")) \
    X(outputFormat, "Output/format", QStringLiteral("png"))                                  \
    X(outputJpegQuality, "Output/jpeg_quality", 90)                                          \
    X(outputCopyPathAfterSave, "Output/copy_path_after_save", false)                         \
    X(historyMaxEntries, "History/max_entries", 100)                                         \
    X(historyPreloadCount, "History/preload_count", 30)                                      \
    X(ocrLanguage, "Ocr/language", QStringLiteral(""))                                       \
    X(ocrEngine, "Ocr/engine", QStringLiteral("rapid"))                                      \
    X(translateProvider, "Translate/provider", QStringLiteral("google"))                     \
    X(translateTarget, "Translate/target", QStringLiteral(""))                               \
    X(translateAzureEndpoint, "Translate/azure_endpoint", QStringLiteral(""))                \
    X(translateAzureRegion, "Translate/azure_region", QStringLiteral(""))                    \
    X(translateAzureKey, "Translate/azure_key", QStringLiteral(""))                          \
    X(translateDeeplKey, "Translate/deepl_key", QStringLiteral(""))                          \
    X(translateDeeplBuiltinExhausted, "Translate/deepl_builtin_exhausted", false)            \
    X(updateLastFeed, "Update/last_feed", 0)

namespace kv::keys {

#define KV_DECLARE_CONFIG_KEY(name, text, def) inline constexpr char name[] = text;
KV_CONFIG_KEYS(KV_DECLARE_CONFIG_KEY)
#undef KV_DECLARE_CONFIG_KEY

} // namespace kv::keys
