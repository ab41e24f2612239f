/*
 * Supplies the fixed table that the browser scan walks row by row. It is a function-local static,
 * built on the first call and handed out by const reference from then on, so a row keeps its
 * address for as long as the program uses it. Values in a row are matched to the fields of
 * BrowserCatalogEntry by position alone, and several neighbouring fields share a type, so a list
 * put in the wrong place still compiles but steers the wrong lookup.
 */
#include "qvncore/BrowserCatalog.h"

namespace qvncore {

// The process name "chromium-browse" is "chromium-browser", 16 bytes long, cut to the 15 that the
// kernel keeps.
const std::vector<BrowserCatalogEntry>& browserCatalog() {
    // Chromium itself counts as Chrome: it is the Chromium-family browser a Debian system has,
    // and it takes the same adapter.
    static const std::vector<BrowserCatalogEntry> catalog = {
        {"chrome",
         {"google-chrome", "com.google.Chrome", "chromium", "chromium-browser",
          "org.chromium.Chromium"},
         {"google-chrome-stable", "google-chrome", "chromium", "chromium-browser"},
         {"chrome", "chromium", "chromium-browse"},
         ProfileKind::chromium,
         {"google-chrome", "chromium"},
         "settings",
         {"com.google.Chrome", "org.chromium.Chromium"}},
        {"opera",
         {"opera", "com.opera.Opera"},
         {"opera"},
         {"opera"},
         ProfileKind::chromium,
         {"opera"},
         "opsettings",
         {"com.opera.Opera"}},
        {"firefox",
         {"firefox", "firefox-esr", "org.mozilla.firefox"},
         {"firefox", "firefox-esr"},
         {"firefox", "firefox-esr", "firefox-bin"},
         ProfileKind::firefox,
         {"~/.mozilla/firefox", "mozilla/firefox"},
         "",
         {"org.mozilla.firefox"}},
        {"brave",
         {"brave-browser", "com.brave.Browser"},
         {"brave-browser-stable", "brave-browser", "brave"},
         {"brave"},
         ProfileKind::chromium,
         {"BraveSoftware/Brave-Browser"},
         "settings",
         {"com.brave.Browser"}},
        {"edge",
         {"microsoft-edge", "com.microsoft.Edge"},
         {"microsoft-edge-stable", "microsoft-edge"},
         {"msedge"},
         ProfileKind::chromium,
         {"microsoft-edge"},
         "settings",
         {"com.microsoft.Edge"}},
        {"safari", {}, {}, {}, ProfileKind::none, {}, "", {}},
    };
    return catalog;
}

} // namespace qvncore
