#pragma once

// Where a panel button is drawn: its square inside its tracking rectangle. The three buttons
// above a panel's top-right corner stand on one line in the middle of their group, which lies
// higher than their tracking rectangles; presses and the hover go by this square too, so that
// they land where the button shows.

#include "QvnShared/PanInfo.h"
#include "QvnShared/TrackingAreas.h"
#include "platform/Geometry.h"

// `tracking` and `buttonGroup` in one space, either the top-left or the flipped one: the square
// is centred, so it comes out the same in both.
platform::CGRect panelButtonSquare(const platform::CGRect& tracking, qvnshared::TrackingAreas area,
                                   const platform::CGRect& buttonGroup);

// The square of `area` of `panel`, in the top-left space; empty where the button has no area.
platform::CGRect panelButtonSquare(const qvnshared::PanInfo& panel, qvnshared::TrackingAreas area);
