#pragma once

#include <QImage>
#include <QRgb>
#include <QString>

namespace vasorel {

inline constexpr int PipeWidth = 420;
inline constexpr int PipeHeight = 260;

// Produces the diagram "PIPECHARGEBMP" (the controller drives V1), "PIPEDISCHARGEBMP" (it
// drives V2) or "PIPECASCADEBMP" (V1 driven by the flow controller FC, with FT) into bitmap: 420 x 260, ARGB32, opaque.
// The diagrams are drawn on first use and kept. A null bitmap or an unknown name leaves everything as it is. Needs a
// QGuiApplication for the lettering. UI thread only.
void LoadResBitmap(const QString& name, QImage* bitmap);

// Starts making the lettering's outlines (the diagrams' costly part) on a thread of its own, so
// the console builds its other panels meanwhile; the first diagram waits for them. Called again,
// or after the first diagram, it does nothing. UI thread only.
void PrepareDiagramLettering();

}  // namespace vasorel
