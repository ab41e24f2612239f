#pragma once

// What the global mouse event tap (MouseEventTapManager) asks of the objects it routes to.
// Every point is in the bottom-left space of pointer positions; handlers flip for themselves
// where they compare with the model's top-left rectangles.
//
// canHandle and handleMouseDown run while the desktop's left button waits for the answer, so
// they decide and return: a handler that has to show an alert, a dialog or anything else that
// waits for the user takes the press and puts that work on the main queue, to run after the
// tap has answered.

#include "platform/CGEvent.h"
#include "platform/Geometry.h"

#include <vector>

class MouseEventHandler {
public:
    virtual ~MouseEventHandler() = default;

    // Higher is asked first; equal priorities in registration order.
    virtual int priority() const = 0;
    // Whether the point lies in this handler's region.
    virtual bool canHandle(platform::CGPoint point) = 0;
    // Every place where canHandle may answer true, as it stands now (more is harmless, less
    // loses presses): the tap passes a press outside every handler's regions on without
    // waiting for the main thread, so these must follow what the handler tests. The manager
    // reads them again whenever the model they are made of may have changed.
    virtual std::vector<platform::CGRect> pressRegions() = 0;
    // True takes the press: the handler gets the drags and the release, and the application
    // underneath sees none of them.
    virtual bool handleMouseDown(platform::CGPoint point) = 0;
    // While active; the answer is not used.
    virtual bool handleMouseDragged(platform::CGPoint point) = 0;
    // While active; the answer is not used.
    virtual bool handleMouseUp(platform::CGPoint point) = 0;
    // While active, when the release never came (the next press arrived first): the gesture ends
    // where the pointer was last seen in it. By default as a release there.
    virtual bool handleLostMouseUp(platform::CGPoint lastSeen) { return handleMouseUp(lastSeen); }
    // Throttled pointer movement; the answer is not used.
    virtual bool handleMouseMoved(platform::CGPoint point) {
        (void)point;
        return false;
    }
};

class MouseEventTapObserver {
public:
    virtual ~MouseEventTapObserver() = default;

    // Every left-button event, before any handler decides on it, also those that then go on
    // to another application.
    virtual void mouseEventTapDidReceive(platform::CGEventType eventType, platform::CGPoint point,
                                         const platform::CGEvent& event) = 0;
};
