#pragma once

#include <QRgb>

// Every colour the console draws with, defined once: the console's look, its instruments, and
// the plots' traces, grids and marks. RGB without alpha unless the name says otherwise; the theme
// never replaces them.

namespace vasorel {

// The colour with full alpha, as images and canvases take it; and with an alpha of its own.
constexpr QRgb Opaque(QRgb rgb) { return rgb | 0xFF000000u; }
constexpr QRgb Translucent(QRgb rgb, int alpha) { return (rgb & 0xFFFFFFu) | (static_cast<QRgb>(alpha) << 24); }

// The console: the window, its panels and their title strips.
inline constexpr QRgb ColorWindow = 0xAEAEAE;
inline constexpr QRgb ColorPanel = 0xDCDCDC;       // fixed panels and the tuning panel
inline constexpr QRgb ColorFloatPanel = 0xCDCDCD;  // period, Ziegler-Nichols, plant and About panels, tool windows
inline constexpr QRgb ColorStripVariables = 0xA6EDAC;
inline constexpr QRgb ColorStripControl = 0xA6D5ED;  // also the plant definition strip and the lab's
inline constexpr QRgb ColorStripDisturb = 0xB3A6EE;
inline constexpr QRgb ColorStripPipe = 0xA6ECE6;
inline constexpr QRgb ColorStripGraph = 0xDBEDA5;
inline constexpr QRgb ColorStripTuning = 0xEDC4A6;
inline constexpr QRgb ColorStripEvaluation = 0xEDE3A6;
inline constexpr QRgb ColorStripController = 0xEDA6CF;
inline constexpr QRgb ColorStripExercise = 0xC6E3A6;
inline constexpr QRgb ColorStripExternal = 0xB7D7A8;
inline constexpr QRgb ColorStripValves = 0xEDBFA6;
inline constexpr QRgb ColorStripCascade = 0xA6C8ED;
// The two edges of every bevel.
inline constexpr QRgb ColorBevelShadow = 0xA0A0A0;
inline constexpr QRgb ColorBevelLight = 0xFFFFFF;

// Text: column heads, captions and notes.
inline constexpr QRgb ColorInk = 0x000000;
inline constexpr QRgb ColorManipulated = 0xCA6500;  // V1 and V2 column heads
inline constexpr QRgb ColorDisturbance = 0x804000;  // N, V3 and V4 column heads
inline constexpr QRgb ColorAboutText = 0x004080;
inline constexpr QRgb ColorSetPoint = 0x0000FF;
inline constexpr QRgb ColorInput = 0x008000;
inline constexpr QRgb ColorOutput = 0xFF0000;
inline constexpr QRgb ColorLoopGrey = 0x808080;
inline constexpr QRgb ColorPassed = 0x007A00;   // a criterion met
inline constexpr QRgb ColorFailed = 0xC00000;   // a criterion missed; an unstable loop
inline constexpr QRgb ColorWarning = 0xB00000;  // a contribution beyond its scale; an alarm told in words
inline constexpr QRgb ColorAllWell = 0x006000;  // a state told in words that needs nothing
inline constexpr QRgb ColorLiveRow = 0xFFF3C4;  // the evaluation's open event

// Instruments: the gauges' fill and line, the lamps, the pictures' signs.
inline constexpr QRgb ColorGaugeSetpoint = 0x3394FF;
inline constexpr QRgb ColorGaugeSetpointLine = 0x0000FF;
inline constexpr QRgb ColorGaugeLevel = 0x79FF40;
inline constexpr QRgb ColorGaugeLevelLine = 0x006F00;
inline constexpr QRgb ColorGaugeOutput = 0xFF3E43;
inline constexpr QRgb ColorGaugeOutputLine = 0x800000;
inline constexpr QRgb ColorGaugeValve = 0xFCC674;
inline constexpr QRgb ColorLampRun = 0x00FFFF;
inline constexpr QRgb ColorLampTrend = 0xFFFF00;  // rising and falling
inline constexpr QRgb ColorLampSteady = 0x00FF00;
inline constexpr QRgb ColorLampAutomatic = 0xFF3328;
inline constexpr QRgb ColorLampWatch = 0x00C000;  // the outside controller's watchdog
inline constexpr QRgb ColorLedBorder = 0xE6E6E6;
inline constexpr QRgb ColorCloseCross = 0xE74118;
inline constexpr QRgb ColorInfoSign = 0x1F5FD0;

// Plots: paper, grid, the trend's traces (the history and the report draw them alike), marks.
inline constexpr QRgb ColorPaper = 0xFFFFFF;
inline constexpr QRgb ColorPlotGrid = 0xCCCCCC;
inline constexpr QRgb ColorReportGrid = 0xDDDDDD;
inline constexpr QRgb ColorReportCaption = 0x404040;
inline constexpr QRgb ColorTraceSetpoint = 0x0000FF;
inline constexpr QRgb ColorTraceLevel = 0x007F00;
inline constexpr QRgb ColorTraceOutput = 0xFF0000;
inline constexpr QRgb ColorTraceError = 0x7F7F7F;
// The flow loop's traces in the history: FT, FC's setpoint and output, the supply pressure.
inline constexpr QRgb ColorTraceFlowMeasurement = 0x00A0A0;
inline constexpr QRgb ColorTraceFlowSetpoint = 0x8040C0;
inline constexpr QRgb ColorTraceFlowOutput = 0xE08000;
inline constexpr QRgb ColorTracePressure = 0x804000;
inline constexpr int ErrorFillAlpha = 75;         // the error's area, over the grid
inline constexpr QRgb ColorEventMark = 0x606060;  // an event's line and number; the empty plot's words
inline constexpr QRgb ColorModel = 0x0000FF;      // a model's curves: the lab's fit, the loop analysis
inline constexpr QRgb ColorMargin = ColorManipulated;
inline constexpr QRgb ColorBarP = 0x0060C0;
inline constexpr QRgb ColorBarI = 0x008000;
inline constexpr QRgb ColorBarD = 0xA000A0;
inline constexpr QRgb ColorReadoutBox = Translucent(0xFFFFE1, 235);  // the history's reading at the pointer
inline constexpr QRgb ColorPointerLine = Translucent(0x000000, 140);
inline constexpr QRgb ColorValveTrace = 0x0050B0;   // the valve's X-Y plot
inline constexpr QRgb ColorValveNewest = 0xFF8000;  // its newest sample
// The P&ID: the diagram's ground, the full-level mark and the liquid's surface.
inline constexpr QRgb ColorPipeGround = Opaque(ColorPanel);
inline constexpr QRgb ColorFullMark = 0xFFC8A0A0;
inline constexpr QRgb ColorLiquidSurface = 0xC00000FF;
// An instrument in alarm (LT, its reading, a leak) and a valve held by stiction against its demand.
inline constexpr QRgb ColorPipeAlarm = 0xD00000;
inline constexpr QRgb ColorPipeStuck = 0xE07000;

}  // namespace vasorel
