// quorvane-test-client: a small X11 client whose windows the X11 tests control.
//
// Options set up the windows; commands on stdin change them while it runs. Once every window
// is created (and mapped, unless --unmapped), it prints one line "window <id>" per window and
// then "ready"; afterwards one line "press <index> <button> <x> <y>" for every button press a
// window receives. It exits on "quit", when stdin closes (so a test that dies leaves no client
// behind) or when its last window is closed.
//
//   --title TEXT          title (_NET_WM_NAME and WM_NAME); window i > 0 gets " i" appended
//   --geometry WxH[+X+Y]  size and, with a position, a program-specified position
//   --min-size WxH        WM_NORMAL_HINTS minimum size (also the base size for increments)
//   --max-size WxH        WM_NORMAL_HINTS maximum size
//   --increment WxH       WM_NORMAL_HINTS size increments
//   --type NAME           _NET_WM_WINDOW_TYPE: normal, dialog, utility, dock, splash, toolbar,
//                         menu; "none" sets no type
//   --transient-for ID    WM_TRANSIENT_FOR
//   --class NAME          WM_CLASS (instance and class)
//   --no-pid              no _NET_WM_PID
//   --windows N           N windows
//   --override-redirect   override-redirect windows
//   --input-only          input-only windows
//   --unmapped            create the windows without mapping them
//   --enforce-hints       answer a size outside the hints by resizing back into them, as
//                         toolkits do when no window manager enforces the hints
//   --color RRGGBB        background colour
//   --border-width N      the windows' X border width (as xterm's -bw)
//   --gravity N           WM_NORMAL_HINTS window gravity (1 north-west ... 10 static)
//   --undecorated         asks the window manager for no frame decorations (_MOTIF_WM_HINTS),
//                         as a desktop's wallpaper or a full-screen window
//   --gtk-frame-extents L,R,T,B
//                         _GTK_FRAME_EXTENTS: the window draws its own title bar and an
//                         invisible shadow that wide on each side (left, right, top, bottom),
//                         as Chromium and GTK programs do; the shadow is drawn in grey
//   --drop-extents-while-minimized
//                         deletes _GTK_FRAME_EXTENTS when the window becomes iconic, as Chromium
//                         does; "gtk-extents" sets them again
//   --extents-back-when-shown
//                         with --drop-extents-while-minimized, sets them again as soon as the
//                         window is shown again, as Chromium does
//   --ignore-stdin        take no commands and run until the windows close or the server goes
//                         (sample applications)
//
// Commands (window index first, 0 for the first window):
//   title I TEXT | move I X Y | resize I W H | map I | unmap I | iconify I | destroy I |
//   raise I | above I (kept above the others, as wmctrl's "-b add,above") |
//   color I RRGGBB (the window drawn anew in that colour) |
//   icon I RRGGBB (a 16x16 _NET_WM_ICON of that colour) |
//   gtk-extents I L R T B (new _GTK_FRAME_EXTENTS) | gtk-extents I none (drops them) | quit

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Both members are unsigned because they go to the server as unsigned values, so code that
// subtracts sizes has to order the operands first, as allowedSize() does.
struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The defaults are what a client started without arguments gets. An empty optional means the
// option was not given, and createWindow() then leaves the matching hint or property out instead
// of writing a zero.
struct Options {
    std::string title = "Quorvane test client";
    Size size{400, 300};
    // Without a position the window is created at (0, 0) and its hints carry no position, which
    // leaves the placement to a window manager.
    std::optional<std::pair<int32_t, int32_t>> position;
    std::optional<Size> minSize;
    std::optional<Size> maxSize;
    std::optional<Size> increment;
    std::string type = "normal";
    // XCB_NONE stands for no parent window, and createWindow() then writes no WM_TRANSIENT_FOR.
    xcb_window_t transientFor = XCB_NONE;
    std::string className = "quorvane-test-client";
    bool setPid = true;
    int windows = 1;
    bool overrideRedirect = false;
    bool inputOnly = false;
    bool mapped = true;
    bool enforceHints = false;
    uint32_t color = 0x3b6ea5;
    uint16_t borderWidth = 0;
    std::optional<uint32_t> gravity;
    bool ignoreStdin = false;
    bool undecorated = false;
    std::optional<std::array<uint32_t, 4>> gtkFrameExtents;
    bool dropExtentsWhileMinimized = false;
    bool extentsBackWhenShown = false;
};

// Status 2 marks a client that never got going: bad arguments, or no X display in Client's
// constructor. A connection lost later ends with status 1.
[[noreturn]] void usage(const std::string& problem) {
    std::fprintf(stderr, "quorvane-test-client: %s\n", problem.c_str());
    std::exit(2);
}

// Both numbers must be there: "300x200" gives 300 by 200, while "300" matches one number and ends
// the program through usage().
Size parseSize(const std::string& text) {
    Size size;
    if (std::sscanf(text.c_str(), "%ux%u", &size.width, &size.height) != 2) {
        usage("bad size: " + text);
    }
    return size;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Takes the argument after the option and moves i onto it, so the loop's own ++i steps
        // past it. Each call consumes one argument, so a branch must call it once and keep the
        // result if it needs the text twice.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage(option + " needs a value");
            }
            return argv[++i];
        };
        if (option == "--title") {
            options.title = value();
        } else if (option == "--geometry") {
            const std::string text = value();
            int32_t x = 0;
            int32_t y = 0;
            Size size;
            // %d takes the sign along, so "400x300+10-20" reads four numbers with x = 10 and y =
            // -20. A minus gives a negative coordinate here, not a distance from the right or
            // bottom edge.
            const int read =
                std::sscanf(text.c_str(), "%ux%u%d%d", &size.width, &size.height, &x, &y);
            // Three numbers would be an x without a y, so just a bare size or a size with both
            // coordinates passes.
            if (read != 2 && read != 4) {
                usage("bad geometry: " + text);
            }
            options.size = size;
            if (read == 4) {
                options.position = std::make_pair(x, y);
            }
        } else if (option == "--min-size") {
            options.minSize = parseSize(value());
        } else if (option == "--max-size") {
            options.maxSize = parseSize(value());
        } else if (option == "--increment") {
            options.increment = parseSize(value());
        } else if (option == "--type") {
            options.type = value();
        } else if (option == "--transient-for") {
            // Base 0 accepts decimal ids, as announce() prints them, and 0x-prefixed hexadecimal
            // ones. Text that is no number becomes 0, which is XCB_NONE, so no property is set.
            options.transientFor =
                static_cast<xcb_window_t>(std::strtoul(value().c_str(), nullptr, 0));
        } else if (option == "--class") {
            options.className = value();
        } else if (option == "--no-pid") {
            options.setPid = false;
        } else if (option == "--windows") {
            // atoi gives 0 for text that is no number, and max() lifts that and negative counts to
            // 1, so there is at least one window.
            options.windows = std::max(1, std::atoi(value().c_str()));
        } else if (option == "--override-redirect") {
            options.overrideRedirect = true;
        } else if (option == "--input-only") {
            options.inputOnly = true;
        } else if (option == "--unmapped") {
            options.mapped = false;
        } else if (option == "--enforce-hints") {
            options.enforceHints = true;
        } else if (option == "--ignore-stdin") {
            options.ignoreStdin = true;
        } else if (option == "--undecorated") {
            options.undecorated = true;
        } else if (option == "--extents-back-when-shown") {
            options.extentsBackWhenShown = true;
        } else if (option == "--drop-extents-while-minimized") {
            options.dropExtentsWhileMinimized = true;
        } else if (option == "--gtk-frame-extents") {
            const std::string text = value();
            std::array<uint32_t, 4> extents{};
            // The array keeps the order left, right, top, bottom, which is also the order in which
            // setFrameExtents() writes the property and drawShadow() unpacks it.
            if (std::sscanf(text.c_str(), "%u,%u,%u,%u", &extents[0], &extents[1], &extents[2],
                            &extents[3]) != 4) {
                usage("bad frame extents: " + text);
            }
            options.gtkFrameExtents = extents;
        } else if (option == "--border-width") {
            options.borderWidth = static_cast<uint16_t>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (option == "--gravity") {
            options.gravity = static_cast<uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (option == "--color") {
            // The hexadecimal number reaches the server unchanged as a pixel value, so it shows as
            // RRGGBB where the root visual lays out its channels that way.
            options.color = static_cast<uint32_t>(std::strtoul(value().c_str(), nullptr, 16));
        } else {
            usage("unknown option " + option);
        }
    }
    return options;
}

// Holds the connection and the windows on it. The constructor connects and looks up the atoms;
// then createWindows(), waitUntilMapped(), announce() and run() follow in that order, since each
// relies on what the one before has done. A window is known by its index in windows_: a destroyed
// one leaves a 0 there instead of being erased, so the indexes in commands and in "press" lines
// keep their meaning for the whole run.
class Client {
public:
    explicit Client(Options options)
        : options_(std::move(options)) {
        // A null display name makes xcb use DISPLAY. xcb_connect() returns a connection object
        // even when it fails, so the error is asked for separately instead of testing for null.
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_) != 0) {
            usage("cannot connect to the X display");
        }
        // Takes the first screen of the display. The setup data belongs to the connection, so
        // nothing is freed here.
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        // The order must match enum Atom, because the replies are stored by position and looked up
        // through that enum. A new name needs its enumerator at the same place.
        const char* names[] = {"_NET_WM_NAME",
                               "UTF8_STRING",
                               "_NET_WM_PID",
                               "_NET_WM_WINDOW_TYPE",
                               "WM_PROTOCOLS",
                               "WM_DELETE_WINDOW",
                               "WM_CHANGE_STATE",
                               "_NET_WM_WINDOW_TYPE_NORMAL",
                               "_NET_WM_WINDOW_TYPE_DIALOG",
                               "_NET_WM_WINDOW_TYPE_UTILITY",
                               "_NET_WM_WINDOW_TYPE_DOCK",
                               "_NET_WM_WINDOW_TYPE_SPLASH",
                               "_NET_WM_WINDOW_TYPE_TOOLBAR",
                               "_NET_WM_WINDOW_TYPE_MENU",
                               "_NET_WM_ICON",
                               "_MOTIF_WM_HINTS",
                               "_NET_WM_STATE",
                               "_NET_WM_STATE_ABOVE",
                               "_GTK_FRAME_EXTENTS",
                               "WM_STATE"};
        // All requests go out before the first reply is read, so the lookups share roughly one
        // round trip instead of needing one for each name.
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (const char* name : names) {
            // The 0 (only_if_exists) lets the server create a missing atom, so names such as
            // WM_STATE get a valid atom even where no window manager has used them yet.
            cookies.push_back(xcb_intern_atom(connection_, 0, std::strlen(name), name));
        }
        for (size_t i = 0; i < cookies.size(); ++i) {
            xcb_intern_atom_reply_t* reply =
                xcb_intern_atom_reply(connection_, cookies[i], nullptr);
            // A failed lookup still pushes an entry, XCB_NONE; skipping it would shift all later
            // atoms against the enum.
            atoms_.push_back(reply != nullptr ? reply->atom : XCB_NONE);
            std::free(reply);
        }
    }

    // Closing the connection makes the server destroy the windows that are left, which is how they
    // vanish after "quit" or when stdin closes.
    ~Client() { xcb_disconnect(connection_); }

    void createWindows() {
        for (int i = 0; i < options_.windows; ++i) {
            createWindow(i);
        }
        // xcb only queues requests. Without this flush waitUntilMapped() could wait for the answer
        // to a map request that never left, and with --unmapped the ids could be announced before
        // the server knows the windows.
        xcb_flush(connection_);
    }

    // Waits until each window to be mapped is viewable, so "ready" means the server shows it.
    void waitUntilMapped() {
        // Nothing was mapped, so no MapNotify would come and the loop below would never end.
        if (!options_.mapped) {
            return;
        }
        // Counting cannot miss a window that maps quickly, since createWindow() selects
        // StructureNotify when it creates the window, before it asks for the mapping.
        size_t mapped = 0;
        while (mapped < windows_.size()) {
            // This call blocks, and null means that the connection broke, so the client gives up
            // with the same status run() returns in that case.
            xcb_generic_event_t* event = xcb_wait_for_event(connection_);
            if (event == nullptr) {
                std::exit(1);
            }
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                ++mapped;
            }
            // An event taken from the queue here does not come back in run(), so it gets its
            // normal handling now: an early Expose draws the shadow, an early ConfigureNotify is
            // checked against the hints.
            handle(event);
            std::free(event);
        }
    }

    // Prints the ids in the order of creation, so the position of a "window" line is the index
    // that commands use. The flush is needed because stdout to a pipe is block-buffered, and a
    // test would otherwise wait for a "ready" still held in this process.
    void announce() {
        for (xcb_window_t window : windows_) {
            std::printf("window %u\n", window);
        }
        std::printf("ready\n");
        std::fflush(stdout);
    }

    // Serves X events and command lines in turn and returns the exit status: 0 after "quit", at
    // the end of stdin or once no window is left, 1 when the X connection is lost.
    int run() {
        // Keeps an unfinished line between reads. If one read ends with "title 0 Ne" and the next
        // begins with "w\n", the command runs once, as "title 0 New".
        std::string pending;
        while (true) {
            // handle() and command() mostly just queue requests. They have to leave before poll(),
            // which waits without a time limit.
            xcb_flush(connection_);
            pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0},
                             {STDIN_FILENO, POLLIN, 0}};
            // With --ignore-stdin only the first entry is polled, so fds[1].revents keeps its
            // initial 0 and the stdin branch below is never entered. A failed poll, such as one
            // interrupted by a signal, is simply tried again.
            if (poll(fds, options_.ignoreStdin ? 1 : 2, -1) < 0) {
                continue;
            }
            // Empties the whole queue: one read from the socket may bring several events into
            // xcb's memory, where poll() cannot see those left behind.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                handle(event);
                std::free(event);
            }
            if (xcb_connection_has_error(connection_) != 0) {
                return 1;
            }
            // Checked after the events, since a close request or a DestroyNotify among them may
            // have cleared the last entry. Destroying the last window by command ends here too:
            // its DestroyNotify wakes the poll in the next round.
            if (liveWindows() == 0) {
                return 0;
            }
            // A closed pipe may report POLLHUP without POLLIN. Reading then returns 0, which ends
            // the client below.
            if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[4096];
                const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
                if (count <= 0) {
                    return 0;
                }
                pending.append(buffer, static_cast<size_t>(count));
                size_t end = 0;
                // One read may hold several lines, so all complete ones run now, in order, and the
                // rest stays in pending.
                while ((end = pending.find('\n')) != std::string::npos) {
                    const std::string line = pending.substr(0, end);
                    pending.erase(0, end + 1);
                    if (!command(line)) {
                        return 0;
                    }
                }
            }
        }
    }

private:
    // Indexes into atoms_, in the order of the constructor's names. They are positions, not the
    // atoms the server handed out.
    enum Atom {
        netWmName,
        utf8String,
        netWmPid,
        netWmWindowType,
        wmProtocols,
        wmDeleteWindow,
        wmChangeState,
        typeNormal,
        // Only the first of the seven window types has an enumerator; typeAtom() reaches the
        // others by offset. Adding 7 skips them: typeNormal is 7, so netWmIcon is 14, the place of
        // "_NET_WM_ICON". An added type has to raise this number.
        netWmIcon = typeNormal + 7,
        motifWmHints,
        netWmState,
        netWmStateAbove,
        gtkFrameExtents,
        wmState,
    };

    // The table follows the order of the type atoms, so the position doubles as an offset: "dock"
    // is at 3 and gives atoms_[7 + 3], _NET_WM_WINDOW_TYPE_DOCK. A name not in the table, "none"
    // among them, gives XCB_NONE, and createWindow() then sets no type.
    xcb_atom_t typeAtom(const std::string& type) const {
        static const char* const types[] = {"normal", "dialog",  "utility", "dock",
                                            "splash", "toolbar", "menu"};
        for (size_t i = 0; i < std::size(types); ++i) {
            if (type == types[i]) {
                return atoms_[typeNormal + i];
            }
        }
        return XCB_NONE;
    }

    // Writes all properties and hints first and maps last, because a window manager reads them
    // when it takes the window over at the map request; what came later might miss the first
    // placement and framing.
    void createWindow(int index) {
        const xcb_window_t window = xcb_generate_id(connection_);
        const bool inputOnly = options_.inputOnly;
        // The server reads the values in ascending order of their mask bits: background pixel,
        // override-redirect, event mask. That is why the events are pushed last although their bit
        // is set first.
        uint32_t mask = XCB_CW_EVENT_MASK;
        std::vector<uint32_t> values;
        if (!inputOnly) {
            mask |= XCB_CW_BACK_PIXEL;
            values.push_back(options_.color);
        }
        if (options_.overrideRedirect) {
            mask |= XCB_CW_OVERRIDE_REDIRECT;
            values.push_back(1);
        }
        // StructureNotify brings the MapNotify, ConfigureNotify and DestroyNotify events that
        // waitUntilMapped() and handle() work with; PropertyChange reports WM_STATE, from which
        // followWindowState() learns of minimizing.
        uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        // The server repaints an uncovered area in the background colour alone, so the grey strips
        // have to be drawn again on Expose.
        if (!inputOnly && options_.gtkFrameExtents) {
            events |= XCB_EVENT_MASK_EXPOSURE;
        }
        if (!inputOnly) {
            // Reported on stdout, so a test sees which presses reached the window.
            events |= XCB_EVENT_MASK_BUTTON_PRESS;
        }
        values.push_back(events);
        const auto [x, y] = options_.position.value_or(std::make_pair(0, 0));
        // An input-only window must have depth 0 and border width 0 and cannot have a background;
        // the server refuses anything else with BadMatch. The 0 passed as its visual means the
        // parent's.
        xcb_create_window(connection_, inputOnly ? 0 : XCB_COPY_FROM_PARENT, window, screen_->root,
                          static_cast<int16_t>(x), static_cast<int16_t>(y),
                          static_cast<uint16_t>(options_.size.width),
                          static_cast<uint16_t>(options_.size.height),
                          inputOnly ? 0 : options_.borderWidth,
                          inputOnly ? XCB_WINDOW_CLASS_INPUT_ONLY : XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          inputOnly ? 0 : screen_->root_visual, mask, values.data());
        windows_.push_back(window);
        setTitle(window,
                 index == 0 ? options_.title : options_.title + " " + std::to_string(index));

        // WM_CLASS is two strings, instance and class, each with its own terminating NUL: the
        // class "a" becomes the four bytes a, NUL, a, NUL. The length is passed explicitly because
        // the value has a NUL in its middle.
        std::string wmClass = options_.className;
        wmClass.push_back('\0');
        wmClass += options_.className;
        wmClass.push_back('\0');
        xcb_icccm_set_wm_class(connection_, window, static_cast<uint32_t>(wmClass.size()),
                               wmClass.data());
        if (options_.setPid) {
            const uint32_t pid = static_cast<uint32_t>(getpid());
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atoms_[netWmPid],
                                XCB_ATOM_CARDINAL, 32, 1, &pid);
        }
        if (const xcb_atom_t type = typeAtom(options_.type); type != XCB_NONE) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atoms_[netWmWindowType],
                                XCB_ATOM_ATOM, 32, 1, &type);
        }
        if (options_.transientFor != XCB_NONE) {
            xcb_icccm_set_wm_transient_for(connection_, window, options_.transientFor);
        }
        if (options_.undecorated) {
            // Flags (the decorations field holds), functions, decorations (none), input mode,
            // status.
            const uint32_t motif[5] = {2, 0, 0, 0, 0};
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atoms_[motifWmHints],
                                atoms_[motifWmHints], 32, 5, motif);
        }
        // The window is not mapped yet, so the drawing done in this call leaves nothing to see. It
        // is the Expose after mapping that brings the shadow onto the screen.
        if (options_.gtkFrameExtents) {
            setFrameExtents(window, *options_.gtkFrameExtents);
        }
        // With WM_DELETE_WINDOW announced, a window manager asks for a close by message and
        // handle() destroys that one window. Without it, a close commonly means killing the
        // connection, and all windows with it.
        xcb_atom_t protocols[] = {atoms_[wmDeleteWindow]};
        xcb_icccm_set_wm_protocols(connection_, window, atoms_[wmProtocols], 1, protocols);

        // Starts with no flags set. Each setter below adds the flag of its own field, so fields
        // that stay untouched are not announced as hints.
        xcb_size_hints_t hints{};
        if (options_.position) {
            // The 1 flags the position as the user's choice (USPosition) rather than the
            // program's; the size below is flagged the same way.
            xcb_icccm_size_hints_set_position(&hints, 1, x, y);
        }
        xcb_icccm_size_hints_set_size(&hints, 1, static_cast<int32_t>(options_.size.width),
                                      static_cast<int32_t>(options_.size.height));
        if (options_.minSize) {
            xcb_icccm_size_hints_set_min_size(&hints, static_cast<int32_t>(options_.minSize->width),
                                              static_cast<int32_t>(options_.minSize->height));
            // Increments are counted from the base size, so with a minimum of 300x200 and
            // increments of 10x20 the widths are 300, 310, 320 and the heights 200, 220, 240.
            // allowedSize() counts from the same base.
            xcb_icccm_size_hints_set_base_size(&hints,
                                               static_cast<int32_t>(options_.minSize->width),
                                               static_cast<int32_t>(options_.minSize->height));
        }
        if (options_.maxSize) {
            xcb_icccm_size_hints_set_max_size(&hints, static_cast<int32_t>(options_.maxSize->width),
                                              static_cast<int32_t>(options_.maxSize->height));
        }
        if (options_.increment) {
            xcb_icccm_size_hints_set_resize_inc(&hints,
                                                static_cast<int32_t>(options_.increment->width),
                                                static_cast<int32_t>(options_.increment->height));
        }
        if (options_.gravity) {
            xcb_icccm_size_hints_set_win_gravity(&hints,
                                                 static_cast<xcb_gravity_t>(*options_.gravity));
        }
        xcb_icccm_set_wm_normal_hints(connection_, window, &hints);
        if (options_.mapped) {
            xcb_map_window(connection_, window);
        }
    }

    // Writes the same bytes to both properties, so programs that read only the older WM_NAME see
    // the title as well. An empty title leaves both properties present but empty.
    void setTitle(xcb_window_t window, const std::string& title) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atoms_[netWmName],
                            atoms_[utf8String], 8, static_cast<uint32_t>(title.size()),
                            title.data());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, static_cast<uint32_t>(title.size()), title.data());
    }

    // Sets the property, remembers the extents and draws them. The map entry must be written
    // before drawShadow(), which takes the widths from there.
    void setFrameExtents(xcb_window_t window, const std::array<uint32_t, 4>& extents) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atoms_[gtkFrameExtents],
                            XCB_ATOM_CARDINAL, 32, 4, extents.data());
        // The shadow is drawn apart from the body, so a look at the screen tells them apart.
        shadows_[window] = extents;
        drawShadow(window);
    }

    // Called by handle() when WM_STATE changes. It reads the state back from the server with a
    // round trip, because a PropertyNotify says which property changed but not its value. Setting
    // or deleting the extents here reports a different atom, so it does not lead back into this
    // method.
    void followWindowState(xcb_window_t window) {
        const auto reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, atoms_[wmState], atoms_[wmState], 0, 2),
            nullptr);
        if (reply == nullptr) {
            return;
        }
        // The length is in bytes, so 4 means that at least the state itself is there. A deleted
        // WM_STATE has length 0 and counts as not iconic. The value lies inside the reply and has
        // to be read before the free.
        const bool iconic = xcb_get_property_value_length(reply) >= 4 &&
                            *static_cast<const uint32_t*>(xcb_get_property_value(reply)) ==
                                XCB_ICCCM_WM_STATE_ICONIC;
        std::free(reply);
        if (iconic) {
            // Only the property goes; the entry in shadows_ stays, so an Expose still draws the
            // strips even before the extents are set again.
            xcb_delete_property(connection_, window, atoms_[gtkFrameExtents]);
        } else if (options_.extentsBackWhenShown && options_.gtkFrameExtents) {
            setFrameExtents(window, *options_.gtkFrameExtents);
        }
    }

    // Repaints the window from its remembered extents: asks for its current size, clears it to the
    // background and fills a grey strip along each edge. A window without an entry in shadows_ is
    // left alone, and an input-only window cannot be drawn on.
    void drawShadow(xcb_window_t window) {
        const auto found = shadows_.find(window);
        if (found == shadows_.end() || options_.inputOnly) {
            return;
        }
        const auto [left, right, top, bottom] = found->second;
        const auto geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        // There is no reply when the window is already gone, as when an Expose is handled after
        // its destruction.
        if (geometry == nullptr) {
            return;
        }
        const int32_t width = geometry->width;
        const int32_t height = geometry->height;
        std::free(geometry);
        // Width and height 0 reach to the window's far edges, so strips of earlier, wider extents
        // disappear as well. The first 0 asks for no Expose events; with them each redraw would
        // cause the next one.
        xcb_clear_area(connection_, 0, window, 0, 0, 0, 0);
        if (left + right + top + bottom == 0) {
            return;
        }
        const xcb_gcontext_t gc = xcb_generate_id(connection_);
        const uint32_t grey = 0x808080;
        xcb_create_gc(connection_, gc, window, XCB_GC_FOREGROUND, &grey);
        const auto clamp16 = [](int32_t value) {
            return static_cast<uint16_t>(std::clamp(value, 0, 65535));
        };
        // For a 400x300 window with extents 26,26,23,29 the body ends at x = 374 and y = 271. The
        // strips are then 400x23 at the top, 400x29 from y = 271, 26x300 at the left and 26x300
        // from x = 374. They overlap in the corners, which does no harm in a single colour.
        const int16_t bodyBottom = static_cast<int16_t>(height - static_cast<int32_t>(bottom));
        const int16_t bodyRight = static_cast<int16_t>(width - static_cast<int32_t>(right));
        const xcb_rectangle_t strips[] = {
            {0, 0, clamp16(width), static_cast<uint16_t>(top)},
            {0, bodyBottom, clamp16(width), static_cast<uint16_t>(bottom)},
            {0, 0, static_cast<uint16_t>(left), clamp16(height)},
            {bodyRight, 0, static_cast<uint16_t>(right), clamp16(height)}};
        xcb_poly_fill_rectangle(connection_, window, gc, 4, strips);
        xcb_free_gc(connection_, gc);
    }

    // A 0 in windows_ marks a destroyed window. Unmapped and iconic windows still count, so hiding
    // the last one does not end the client.
    size_t liveWindows() const {
        return static_cast<size_t>(
            std::count_if(windows_.begin(), windows_.end(), [](xcb_window_t w) { return w != 0; }));
    }

    // The size the hints allow nearest to the one given, rounding down to the increments.
    Size allowedSize(Size size) const {
        // With a minimum of 300x200 and increments of 10x20, a size of 457x333 loses 157 % 10 = 7
        // and 133 % 20 = 13 and becomes 450x320. Raising the size to the base comes first because
        // the differences are unsigned.
        const Size base = options_.minSize.value_or(Size{1, 1});
        size.width = std::max(size.width, base.width);
        size.height = std::max(size.height, base.height);
        if (options_.maxSize) {
            size.width = std::min(size.width, options_.maxSize->width);
            size.height = std::min(size.height, options_.maxSize->height);
        }
        // Both increments must be above zero, as a zero would make the remainder below a division
        // by zero.
        if (options_.increment && options_.increment->width > 0 && options_.increment->height > 0) {
            size.width -= (size.width - base.width) % options_.increment->width;
            size.height -= (size.height - base.height) % options_.increment->height;
        }
        return size;
    }

    // Shared by waitUntilMapped() and run(). The event stays the caller's to free, and most
    // requests made here stay queued until the loop's next flush.
    void handle(xcb_generic_event_t* event) {
        // The top bit of the type marks events sent by another client with SendEvent. Masking it
        // off treats those like the server's own, which matters for close requests, since they
        // arrive that way.
        switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY: {
            auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (!options_.enforceHints || configure->window != configure->event) {
                break;
            }
            const Size allowed = allowedSize({configure->width, configure->height});
            // Asking just when the size differs ends the exchange: 457x333 is answered with
            // 450x320, and the ConfigureNotify for that size needs no further change.
            if (allowed.width != configure->width || allowed.height != configure->height) {
                const uint32_t values[] = {allowed.width, allowed.height};
                xcb_configure_window(connection_, configure->window,
                                     XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            // Checking the atom first keeps the round trip in followWindowState() away from the
            // many other property changes, the client's own titles and icons included.
            if (options_.dropExtentsWhileMinimized && notify->atom == atoms_[wmState]) {
                followWindowState(notify->window);
            }
            break;
        }
        case XCB_EXPOSE:
            drawShadow(reinterpret_cast<xcb_expose_event_t*>(event)->window);
            break;
        case XCB_BUTTON_PRESS: {
            auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
            // The test knows windows by index, so the id is turned back into one. A press still in
            // the queue for a window destroyed meanwhile finds no entry and is not printed.
            const auto found = std::find(windows_.begin(), windows_.end(), press->event);
            if (found != windows_.end()) {
                std::printf("press %td %u %d %d\n", found - windows_.begin(),
                            unsigned(press->detail), press->event_x, press->event_y);
                std::fflush(stdout);
            }
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == atoms_[wmProtocols] &&
                message->data.data32[0] == atoms_[wmDeleteWindow]) {
                destroy(message->window);
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            // Also covers a window destroyed from outside this client. After destroy() the entry
            // is already 0 and nothing is replaced.
            std::replace(windows_.begin(), windows_.end(), destroyed->window, xcb_window_t{0});
            break;
        }
        default:
            break;
        }
    }

    // Clears the entry at once instead of waiting for the DestroyNotify, so a following command
    // for the same index is refused rather than sent to a window that is gone.
    void destroy(xcb_window_t window) {
        if (window != 0) {
            xcb_destroy_window(connection_, window);
            std::replace(windows_.begin(), windows_.end(), window, xcb_window_t{0});
        }
    }

    // false to quit.
    bool command(const std::string& line) {
        // Lines are read as a verb, then a window index, then the verb's own arguments. A bad line
        // is reported on stderr and the client goes on, so stdout carries nothing but the lines
        // that tests parse.
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        if (verb.empty()) {
            return true;
        }
        if (verb == "quit") {
            return false;
        }
        // Stays 0 when no number follows, so "raise" alone acts on the first window.
        size_t index = 0;
        in >> index;
        if (index >= windows_.size() || windows_[index] == 0) {
            std::fprintf(stderr, "quorvane-test-client: no window %zu\n", index);
            return true;
        }
        const xcb_window_t window = windows_[index];
        if (verb == "title") {
            std::string title;
            // std::ws drops the blank after the index and getline takes the rest, inner spaces
            // included: "title 0 New title" sets "New title".
            std::getline(in >> std::ws, title);
            setTitle(window, title);
        } else if (verb == "move") {
            int32_t x = 0;
            int32_t y = 0;
            in >> x >> y;
            // Each value travels in a 32-bit slot of which the server takes the low 16 bits as a
            // signed number: -10 becomes 0xfffffff6, and its low half 0xfff6 is -10 again.
            const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
            xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                                 values);
        } else if (verb == "resize") {
            uint32_t width = 0;
            uint32_t height = 0;
            in >> width >> height;
            const uint32_t values[] = {width, height};
            xcb_configure_window(connection_, window,
                                 XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        } else if (verb == "map") {
            xcb_map_window(connection_, window);
        } else if (verb == "unmap") {
            // Unmapping a window that is already unmapped, such as an iconic one, produces no
            // event, so the synthetic notice sent next is then the only thing that tells the
            // window manager.
            xcb_unmap_window(connection_, window);
            // ICCCM: a client withdraws a managed window with a synthetic UnmapNotify too.
            xcb_unmap_notify_event_t unmap{};
            unmap.response_type = XCB_UNMAP_NOTIFY;
            unmap.event = screen_->root;
            unmap.window = window;
            xcb_send_event(connection_, 0, screen_->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char*>(&unmap));
        } else if (verb == "iconify") {
            // Iconifying is up to the window manager, so the client asks it through a message to
            // the root window. Where none is running, nobody acts on it and the window stays as it
            // is.
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = atoms_[wmChangeState];
            message.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
            xcb_send_event(connection_, 0, screen_->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char*>(&message));
        } else if (verb == "destroy") {
            destroy(window);
        } else if (verb == "color") {
            std::string hex;
            in >> hex;
            const auto pixel = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
            // A new background pixel does not change what is already on the screen; the clear
            // after it paints the window in the new colour.
            xcb_change_window_attributes(connection_, window, XCB_CW_BACK_PIXEL, &pixel);
            xcb_clear_area(connection_, 0, window, 0, 0, 0, 0);
        } else if (verb == "icon") {
            std::string hex;
            in >> hex;
            constexpr uint32_t kSide = 16;
            // The braces make two elements, width and height, not sixteen copies. The resize keeps
            // them and appends 256 equal pixels with full alpha, so ff0000 gives 0xffff0000 and
            // the property has 258 values.
            std::vector<uint32_t> icon{kSide, kSide};
            icon.resize(2 + kSide * kSide,
                        0xff000000 | static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16)));
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atoms_[netWmIcon],
                                XCB_ATOM_CARDINAL, 32, static_cast<uint32_t>(icon.size()),
                                icon.data());
        } else if (verb == "above") {
            // As `wmctrl -b add,above` asks the window manager to keep the window above others.
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = atoms_[netWmState];
            message.data.data32[0] = 1; // add
            // data32[2] could name a second state to change in the same request; it stays 0 from
            // the initialization, which means there is none.
            message.data.data32[1] = atoms_[netWmStateAbove];
            message.data.data32[3] = 2; // from a pager
            xcb_send_event(connection_, 0, screen_->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char*>(&message));
        } else if (verb == "gtk-extents") {
            std::string first;
            in >> first;
            if (first == "none") {
                // All three steps are needed: the property goes for the window manager, the map
                // entry so that a later Expose draws no strips, and the clear removes the grey
                // still on the screen.
                xcb_delete_property(connection_, window, atoms_[gtkFrameExtents]);
                shadows_.erase(window);
                xcb_clear_area(connection_, 0, window, 0, 0, 0, 0);
            } else {
                std::array<uint32_t, 4> extents{};
                // The first word was read as text because it may be "none", so it is converted
                // here, while the other three come straight from the stream.
                extents[0] = static_cast<uint32_t>(std::strtoul(first.c_str(), nullptr, 10));
                in >> extents[1] >> extents[2] >> extents[3];
                setFrameExtents(window, extents);
            }
        } else if (verb == "raise") {
            // Without a sibling in the request, the window goes above all its siblings.
            const uint32_t values[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, values);
        } else {
            std::fprintf(stderr, "quorvane-test-client: unknown command %s\n", verb.c_str());
        }
        return true;
    }

    Options options_;
    xcb_connection_t* connection_ = nullptr;
    // Points into the connection's setup data, so it is valid until the disconnect and is not
    // freed on its own.
    xcb_screen_t* screen_ = nullptr;
    std::vector<xcb_atom_t> atoms_;
    // In order of creation, with 0 for destroyed windows. It does not shrink, so indexes stay
    // valid.
    std::vector<xcb_window_t> windows_;
    // The extents last set for a window, kept apart from the property, which may be deleted while
    // the window is minimized. An entry here is what makes drawShadow() draw.
    std::map<xcb_window_t, std::array<uint32_t, 4>> shadows_;
};

} // namespace

// Options are parsed before the connection is made, so a bad one is reported even without an X
// server. Commands written before "ready" are not lost: they wait in stdin until run() reads them.
int main(int argc, char** argv) {
    Client client(parseOptions(argc, argv));
    client.createWindows();
    client.waitUntilMapped();
    client.announce();
    return client.run();
}
