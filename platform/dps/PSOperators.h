// PostScript-style drawing calls on the current graphics context of the
// thread, and the rectangle helpers views and cells draw with. Each raises
// "HVGraphicsContextException" when no context is current.
#pragma once

#include <string>

#include "dps/HVGraphicsContext.h"

void PSgsave();
void PSgrestore();

void PSsetgray(double white);
void PSsetrgbcolor(double red, double green, double blue);
void PSsetcmykcolor(double cyan, double magenta, double yellow, double black);
// Alpha of the current colour; the colour setters above keep it.
void PSsetalpha(double alpha);
void PSsetlinewidth(double width);

void PStranslate(double dx, double dy);
void PSrotate(double degrees);
void PSscale(double sx, double sy);
void PSconcat(const HVAffineTransform& t);

void PSnewpath();
void PSmoveto(double x, double y);
void PSlineto(double x, double y);
void PSrmoveto(double dx, double dy);
void PSrlineto(double dx, double dy);
void PScurveto(double x1, double y1, double x2, double y2, double x3, double y3);
void PSarc(double cx, double cy, double radius, double startDegrees, double endDegrees);
void PSclosepath();
void PSfill();
void PSeofill();
void PSstroke();
void PSclip();
void PSeoclip();

// Rectangle painting with the context's compositing operation.
void PSrectfill(double x, double y, double w, double h);
void PSrectstroke(double x, double y, double w, double h);
void PSrectclip(double x, double y, double w, double h);
// Rectangle painting with an explicit operation (the current colour as source).
void PScompositerect(double x, double y, double w, double h, HVCompositingOperation op);

// Text at the current point in the context's font; see HVGraphicsContext::show.
void PSshow(const std::string& utf8);

// Rectangle helpers: filled and framed with the current fill colour
// replacing what is there (Copy), as the controls draw.
void HVRectFill(const HVRect& r);
void HVRectFillUsingOperation(const HVRect& r, HVCompositingOperation op);
void HVRectClip(const HVRect& r);
// A frame of the given width inside the rectangle's edges.
void HVFrameRect(const HVRect& r);
void HVFrameRectWithWidth(const HVRect& r, double width);
