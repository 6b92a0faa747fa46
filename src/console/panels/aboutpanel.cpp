#include "console/panels/aboutpanel.h"

#include <QLabel>

#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/pictures.h"
#include "console/widgets/theme.h"

namespace vasorel {

using namespace layout;

TAboutPanel::TAboutPanel(QWidget* window) : TFloatingPanel(window, {325, 210, 380, 250}, ColorFloatPanel) {
  setObjectName(QStringLiteral("AboutPanel"));
  AboutCloseBt =
      Named(ImageButton(this, {355, 2, 23, 22}, CloseCrossPicture(), QStringLiteral("Cerrar")), "AboutCloseBt");
  Bevel(this, {27, 21, 326, 126}, TBevel::TShape::Frame);
  auto* logo = Named(new QLabel(this), "LogoImage");
  logo->setGeometry(39, 31, 300, 107);
  logo->setPixmap(LogoPicture());
  // The department, faculty and university are of our own invention.
  TLabel* department = Caption(this, {27, 160, 326, 19}, QStringLiteral("Departamento de Ingeniería de Control"),
                               Centre, TFace::Line16, ColorAboutText);
  TLabel* faculty = Caption(this, {27, 185, 326, 19}, QStringLiteral("Facultad de Ciencias Aplicadas"), Centre,
                            TFace::Line16, ColorAboutText);
  TLabel* university = Caption(this, {27, 210, 326, 19}, QStringLiteral("Universidad Tecnológica de Vasorel"), Centre,
                               TFace::Line16, ColorAboutText);

  BindHandler(AboutCloseBt, &QToolButton::clicked, this, &TAboutPanel::AboutCloseBtClick);
  GrabByBackground();
  AddGrabLabels({department, faculty, university});
}

void TAboutPanel::AboutCloseBtClick() { HidePanel(); }

}  // namespace vasorel
