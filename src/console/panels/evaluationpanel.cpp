#include "console/panels/evaluationpanel.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>
#include <cmath>

#include <algorithm>
#include <array>

#include "console/support.h"
#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/theme.h"
#include "datalog/samplelog.h"
#include "exercise/runevaluation.h"

namespace vasorel {

using namespace layout;

namespace {

constexpr int PanelWidth = 700;
constexpr int PanelHeight = 272;

struct TColumn {
  const char* FileName;  // the file's and the clipboard's header
  const char* Caption;   // the table's header, with its unit
  const char* Hint;
  const char* Widest;  // a typical widest cell, for the column's width
  bool Number;
  bool InTable = true;  // false: in the file and the clipboard only
};

// In the file's order. A caption's second line holds the unit.
constexpr std::array<TColumn, 21> Columns{{
    {"evento", "N.º", "Número del evento en la marcha", "99", true},
    {"inicio", "Inicio", "Hora del primer refresco del evento", "00:00:00.000", false},
    {"inicio_s", "Inicio\ns", "Segundos desde el comienzo de la marcha", "1000.04", true, false},
    {"tipo", "Tipo", "Qué abrió el evento: cambio de consigna, de carga o paso a automático", "automático", false},
    {"desde", "Desde\n%", "Consigna antes del cambio; nivel al pasar a automático", "100.0", true},
    {"hasta", "Hasta\n%", "Consigna después del cambio", "100.0", true},
    {"Kp", "Kp", "Ganancia proporcional al empezar el evento", "0.12345", true},
    {"TI", "TI\nms", "Tiempo integral al empezar el evento", "50000", true},
    {"TD", "TD\nms", "Tiempo derivativo al empezar el evento", "5000", true},
    {"subida_s", "Subida\ns", "Tiempo de subida: del 10 % al 90 % del salto", "10.04", true},
    {"sobreoscilacion_pct", "Sobreosc.\n%", "Sobreoscilación: cuánto pasa el nivel la consigna nueva, en % del salto",
     "10.48", true},
    {"establecimiento_s", "Establec.\ns",
     "Tiempo de establecimiento: desde el cambio hasta que el nivel queda dentro de la banda (el 2 % del salto; medio "
     "punto en una carga)",
     "10.04", true},
    {"IAE", "IAE\n%·s", "Integral del error absoluto: cuánto error hubo en total", "1000.123", true},
    {"ISE", "ISE\n%²·s", "Integral del error al cuadrado: castiga más los errores grandes", "10000.123", true},
    {"ITAE", "ITAE\n%·s²", "Integral del error absoluto por el tiempo: castiga el error que dura", "10000.123", true},
    {"error_pico", "Error\npico %", "El mayor error absoluto del evento", "100.0", true},
    {"error_final", "Error\nfinal %", "Error medio de los últimos 2 s: el que queda", "-10.123", true},
    {"recorrido_salida", "Recorrido\nsalida %", "Suma de los movimientos de la salida del controlador", "1000.12",
     true},
    {"saturada_s", "Saturada\ns", "Tiempo con la salida en 0 % o en 100 %", "10.04", true},
    {"opciones", "Opciones\nley PID",
     "Opciones de la ley PID al empezar el evento, las que no están en su valor por defecto (vacío: ninguna)",
     "aw=cond N=10 dm", false},
    {"lazo", "Lazo", "El lazo del evento: el de nivel o el de caudal (en cascada y con el lazo interno)", "caudal",
     false},
}};

// What a cell shows for a field of the file.
QString CellText(const TColumn& column, const QString& field) {
  if (field.isEmpty()) return QStringLiteral("–");
  if (std::string_view(column.FileName) == "tipo" && field == QStringLiteral("automatico")) {
    return QStringLiteral("automático");
  }
  return field;
}

int TableColumns() {
  return static_cast<int>(std::count_if(Columns.begin(), Columns.end(), [](const TColumn& c) { return c.InTable; }));
}

}  // namespace

QStringList EvaluationHeader() {
  QStringList header;
  for (const TColumn& column : Columns) header.append(QString::fromUtf8(column.FileName));
  return header;
}

QStringList EvaluationFields(const TEvent& event, const TEventStart& start) {
  // The windowless run writes its evaluation file with the same fields.
  const std::string clock =
      start.Moment.isValid() ? TSampleLog::FormatClock(start.Moment).toStdString() : std::string();
  const char mark = QLocale().decimalPoint() == QStringLiteral(",") ? ',' : '.';
  QStringList fields;
  for (const std::string& field : EvaluationFileFields(event, start.Seconds, clock, mark)) {
    fields.append(QString::fromStdString(field));
  }
  return fields;
}

QSize TEvaluationPanel::FirstSize() { return {PanelWidth, PanelHeight}; }

TEvaluationPanel::TEvaluationPanel(QWidget* console)
    : TToolWindow(console, QStringLiteral("Evaluación"), {PanelWidth, PanelHeight}, ColorFloatPanel,
                  QStringLiteral("E V A L U A C I Ó N"), ColorStripEvaluation) {
  setObjectName(QStringLiteral("EvaluationPanel"));
  Table = Named(new QTableWidget(0, TableColumns(), this), "EvaluationTable");
  Table->setGeometry(6, 31, PanelWidth - 12, PanelHeight - 31 - 34);
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::SingleSelection);
  Table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  Table->setWordWrap(false);
  Table->verticalHeader()->hide();
  Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Table->verticalHeader()->setDefaultSectionSize(18);
  QHeaderView* header = Table->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setHighlightSections(false);
  header->setFont(FaceFont(TFace::Bold));
  const QFontMetrics cells(Table->font());
  const QFontMetrics captions(header->font());
  int shown = 0;
  for (const TColumn& column : Columns) {
    if (!column.InTable) continue;
    const int i = shown++;
    auto* item = new QTableWidgetItem(QString::fromUtf8(column.Caption));
    item->setToolTip(QString::fromUtf8(column.Hint));
    Table->setHorizontalHeaderItem(i, item);
    int width = cells.horizontalAdvance(QString::fromUtf8(column.Widest));
    for (const QString& line : QString::fromUtf8(column.Caption).split(u'\n')) {
      width = std::max(width, captions.horizontalAdvance(line));
    }
    Table->setColumnWidth(i, width + 18);
  }
  header->setFixedHeight(2 * captions.height() + 8);

  NoteLabel = Named(Caption(this, {10, PanelHeight - 26, PanelWidth - 110, 16}, QString()), "EvaluationNote");
  NoteLabel->KeepLetterSpacing();
  CopyBt = Named(SpeedButton(this, {PanelWidth - 92, PanelHeight - 29, 84, 22}, QStringLiteral("&Copiar")),
                 "EvaluationCopyBt");
  CopyBt->setToolTip(
      QStringLiteral("Copia la tabla al portapapeles como texto separado por tabuladores, para pegarla en una "
                     "hoja de cálculo (Alt+C)"));
  CopyBt->setEnabled(false);
  BindHandler(CopyBt, &QPushButton::clicked, this, &TEvaluationPanel::EvaluationCopyClick);
  ShowNote();
}

void TEvaluationPanel::EvaluationCopyClick() { QGuiApplication::clipboard()->setText(TableText()); }

void TEvaluationPanel::ShowEvents(const std::vector<TEvent>& events, const std::vector<TEventStart>& starts) {
  if (events.size() < FRows.size()) {
    FRows.clear();
    Table->setRowCount(0);
    FFirstLive = 0;
  }
  std::size_t firstLive = events.size();
  for (std::size_t i = std::min(FFirstLive, FRows.size()); i < events.size(); ++i) {
    if (i >= FRows.size()) {
      FRows.emplace_back();
      // Newest on top.
      Table->insertRow(0);
    }
    FRows[i] = EvaluationFields(events[i], i < starts.size() ? starts[i] : TEventStart{});
    ShowRow(i, events[i]);
    if (events[i].Open) firstLive = std::min(firstLive, i);
  }
  FFirstLive = firstLive;
  CopyBt->setEnabled(!FRows.empty());
  ShowNote();
}

void TEvaluationPanel::ShowRow(std::size_t index, const TEvent& event) {
  const int row = static_cast<int>(FRows.size() - 1 - index);
  const QStringList& fields = FRows[index];
  const QBrush background = event.Open ? QBrush(QColor::fromRgb(ColorLiveRow)) : QBrush();
  int shown = 0;
  for (std::size_t field = 0; field < Columns.size(); ++field) {
    const TColumn& column = Columns[field];
    if (!column.InTable) continue;
    const int cell = shown++;
    const QString text = CellText(column, field < static_cast<std::size_t>(fields.size()) ? fields[field] : QString());
    QTableWidgetItem* item = Table->item(row, cell);
    if (item == nullptr) {
      item = new QTableWidgetItem;
      item->setTextAlignment(column.Number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
      Table->setItem(row, cell, item);
    }
    if (item->text() != text) item->setText(text);
    if (item->background() != background) item->setBackground(background);
  }
}

void TEvaluationPanel::SetNote(const QString& note) {
  FNote = note;
  ShowNote();
}

void TEvaluationPanel::ShowNote() {
  QString text = FNote;
  if (text.isEmpty()) {
    text = FRows.empty() ? QStringLiteral(
                               "Sin eventos: con el control en automático, cada cambio de consigna o de carga "
                               "abre uno.")
           : FFirstLive < FRows.size() ? QStringLiteral("Arriba el más reciente; la fila resaltada sigue en curso.")
                                       : QStringLiteral("Arriba el más reciente.");
  }
  NoteLabel->setText(text);
}

QString TEvaluationPanel::TableText() const {
  const QChar tab = u'\t';
  QString text = EvaluationHeader().join(tab) + u'\n';
  for (auto row = FRows.rbegin(); row != FRows.rend(); ++row) text += row->join(tab) + u'\n';
  return text;
}

}  // namespace vasorel
