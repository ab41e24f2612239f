#include "qvncore/WindowPlaces.h"

#include "qvncore/Database.h"
#include "qvncore/Logger.h"
#include "qvncore/RowWriter.h"
#include "qvncore/StoredText.h"

#include <cerrno>
#include <cmath>
#include <mutex>

#include <signal.h>

namespace qvncore {

namespace {

const char* const kPlacesKey = "places";

struct PlacesState {
    std::mutex mutex;
    std::map<uint32_t, WindowPlace> places;
    // At once: a place must be on disk before a crash can take the run.
    RowWriter writer{WindowPlaces::kTable, "windows' own places", RowWriter::Options{true, {}}};
};

PlacesState& placesState() {
    static PlacesState* s = new PlacesState();
    return *s;
}

std::string encodePlaces(const std::map<uint32_t, WindowPlace>& places) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [windowID, place] : places) {
        nlohmann::json screens = nlohmann::json::array();
        for (const platform::CGRect& screen : place.screens) {
            screens.push_back(
                {screen.origin.x, screen.origin.y, screen.size.width, screen.size.height});
        }
        list.push_back({{"window", windowID},
                        {"process", place.processID},
                        {"x", place.frame.origin.x},
                        {"y", place.frame.origin.y},
                        {"width", place.frame.size.width},
                        {"height", place.frame.size.height},
                        {"screens", screens},
                        {"maximized", place.maximized}});
    }
    return storedtext::dump(list);
}

bool flag(const nlohmann::json& entry, const char* key) {
    return entry.is_object() && entry.contains(key) && entry[key].is_boolean() &&
           entry[key].get<bool>();
}

// A screen that cannot be read makes the list unknown: a part of it would name a screen
// layout that never was.
std::vector<platform::CGRect> decodeScreens(const nlohmann::json& entry) {
    if (!entry.is_object() || !entry.contains("screens") || !entry["screens"].is_array()) {
        return {};
    }
    std::vector<platform::CGRect> screens;
    for (const auto& screen : entry["screens"]) {
        if (!screen.is_array() || screen.size() != 4) {
            return {};
        }
        double values[4];
        for (size_t i = 0; i < 4; ++i) {
            if (!screen[i].is_number() || !std::isfinite(screen[i].get<double>())) {
                return {};
            }
            values[i] = screen[i].get<double>();
        }
        if (values[2] <= 0 || values[3] <= 0) {
            return {};
        }
        screens.emplace_back(values[0], values[1], values[2], values[3]);
    }
    return screens;
}

std::map<uint32_t, WindowPlace> decodePlaces(const std::string& text) {
    std::map<uint32_t, WindowPlace> places;
    const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
    if (list.is_discarded() || !list.is_array()) {
        Logger::warn("Core: ignoring the unreadable own places of windows");
        return places;
    }
    for (const auto& entry : list) {
        const auto number = [&](const char* key) -> std::optional<double> {
            if (!entry.is_object() || !entry.contains(key) || !entry[key].is_number()) {
                return std::nullopt;
            }
            const double value = entry[key].get<double>();
            return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
        };
        const auto window = number("window");
        const auto process = number("process");
        const auto x = number("x");
        const auto y = number("y");
        const auto width = number("width");
        const auto height = number("height");
        if (!window || !process || !x || !y || !width || !height || *width <= 0 || *height <= 0 ||
            *window <= 0 || *window > 0xffffffffu) {
            continue;
        }
        WindowPlace place;
        place.processID = static_cast<int32_t>(*process);
        place.frame = platform::CGRect(*x, *y, *width, *height);
        place.screens = decodeScreens(entry);
        place.maximized = flag(entry, "maximized");
        places[static_cast<uint32_t>(*window)] = std::move(place);
    }
    return places;
}

// Under the state's lock.
void writePlaces(PlacesState& s) {
    s.writer.put(kPlacesKey, encodePlaces(s.places));
}

} // namespace

std::optional<platform::CGRect> WindowPlaces::place(uint32_t windowID, int32_t processID) {
    std::lock_guard lock(placesState().mutex);
    const auto found = placesState().places.find(windowID);
    if (found == placesState().places.end() || found->second.processID != processID) {
        return std::nullopt;
    }
    return found->second.frame;
}

std::optional<WindowPlace> WindowPlaces::find(uint32_t windowID, int32_t processID) {
    std::lock_guard lock(placesState().mutex);
    const auto found = placesState().places.find(windowID);
    if (found == placesState().places.end() || found->second.processID != processID) {
        return std::nullopt;
    }
    return found->second;
}

std::map<uint32_t, WindowPlace> WindowPlaces::all() {
    std::lock_guard lock(placesState().mutex);
    return placesState().places;
}

void WindowPlaces::remember(uint32_t windowID, const WindowPlace& place) {
    if (windowID == 0 || place.frame.isEmpty()) {
        return;
    }
    std::lock_guard lock(placesState().mutex);
    PlacesState& s = placesState();
    const auto found = s.places.find(windowID);
    if (found != s.places.end() && found->second.processID == place.processID) {
        return;
    }
    s.places[windowID] = place;
    writePlaces(s);
}

void WindowPlaces::forget(const std::vector<uint32_t>& windowIDs) {
    std::lock_guard lock(placesState().mutex);
    PlacesState& s = placesState();
    bool changed = false;
    for (const uint32_t windowID : windowIDs) {
        changed = s.places.erase(windowID) > 0 || changed;
    }
    if (changed) {
        writePlaces(s);
    }
}

void WindowPlaces::forgetWindowsOfEndedProcesses() {
    std::vector<uint32_t> gone;
    for (const auto& [windowID, place] : all()) {
        if (place.processID > 0 && ::kill(place.processID, 0) != 0 && errno == ESRCH) {
            gone.push_back(windowID);
        }
    }
    forget(gone);
}

void WindowPlaces::attach(Database* database) {
    std::lock_guard lock(placesState().mutex);
    PlacesState& s = placesState();
    s.writer.attach(database);
    if (database == nullptr) {
        return;
    }
    // Places this run learned before the store could be read reach it now.
    const bool learnedBefore = !s.places.empty();
    for (const auto& [key, value] : database->readAll(kTable)) {
        if (key != kPlacesKey) {
            continue;
        }
        for (const auto& [windowID, place] : decodePlaces(value)) {
            // What this run learned before the store could be read is the newer word.
            s.places.emplace(windowID, place);
        }
    }
    if (!s.places.empty()) {
        Logger::info("Core: " + std::to_string(s.places.size()) +
                     " windows have an own place to go back to");
    }
    if (learnedBefore) {
        writePlaces(s);
    }
}

void WindowPlaces::detach() {
    std::lock_guard lock(placesState().mutex);
    placesState().writer.detach();
    placesState().writer.attach(nullptr);
    placesState().places.clear();
}

} // namespace qvncore
