#include "console/panels/exercisepanel.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <cmath>

#include "console/support.h"
#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/theme.h"

namespace vasorel {

using namespace layout;

namespace {

constexpr int PanelWidth = 700;
constexpr int PanelHeight = 464;
// The questions' part below, shown for an exercise that has questions.
constexpr int QuestionsTop = 436;
constexpr int QuestionsHeight = 172;
constexpr int QuestionRowHeight = 32;

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

char DecimalMark() {
  const QString mark = QLocale().decimalPoint();
  return mark == QStringLiteral(",") ? ',' : '.';
}

// A number of the file as the console writes it: up to three decimals, the locale's mark.
QString Number(double value) { return Utf8(FormatReal3(value, DecimalMark())); }

QTableWidget* Table(QWidget* parent, QRect place, const std::initializer_list<std::pair<const char*, int>>& columns) {
  auto* table = new QTableWidget(0, static_cast<int>(columns.size()), parent);
  table->setGeometry(place);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setFocusPolicy(Qt::NoFocus);
  table->setWordWrap(false);
  table->verticalHeader()->hide();
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setDefaultSectionSize(18);
  QHeaderView* header = table->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setHighlightSections(false);
  header->setFont(FaceFont(TFace::Bold));
  int column = 0;
  for (const auto& [caption, width] : columns) {
    table->setHorizontalHeaderItem(column, new QTableWidgetItem(QString::fromUtf8(caption)));
    table->setColumnWidth(column++, width);
  }
  header->setStretchLastSection(true);
  return table;
}

void SetCell(QTableWidget* table, int row, int column, const QString& text, bool number,
             std::optional<QRgb> color = std::nullopt) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
  if (color) item->setForeground(QColor::fromRgb(*color));
  table->setItem(row, column, item);
}

}  // namespace

QString EventChangesText(const TExerciseEvent& event) {
  QStringList changes;
  if (event.Setpoint) changes.append(QStringLiteral("consigna ") + Number(*event.Setpoint) + QStringLiteral(" %"));
  constexpr std::array<const char*, 4> Valves{"V1", "V2", "V3", "V4"};
  for (std::size_t i = 0; i < Valves.size(); ++i) {
    if (event.Openings[i]) {
      changes.append(QString::fromLatin1(Valves[i]) + u' ' + Number(*event.Openings[i]) + QStringLiteral(" %"));
    }
  }
  if (event.Noise) changes.append(QStringLiteral("ruido ") + Number(*event.Noise));
  if (event.DeadTime) changes.append(QStringLiteral("retardo ") + Number(*event.DeadTime) + QStringLiteral(" s"));
  if (event.Automatic) changes.append(*event.Automatic ? QStringLiteral("automático") : QStringLiteral("manual"));
  if (event.Pressure) changes.append(QStringLiteral("presión ") + Number(*event.Pressure) + QStringLiteral(" %"));
  if (event.FlowSetpoint) {
    changes.append(QStringLiteral("consigna FC ") + Number(*event.FlowSetpoint) + QStringLiteral(" %"));
  }
  if (event.Mode) {
    changes.append(*event.Mode == TCascadeMode::Cascade    ? QStringLiteral("cascada LC → FC")
                   : *event.Mode == TCascadeMode::Internal ? QStringLiteral("lazo interno FC")
                                                           : QStringLiteral("lazo simple"));
  }
  return changes.join(QStringLiteral(", "));
}

QSize TExercisePanel::FirstSize() { return {PanelWidth, PanelHeight}; }

TExercisePanel::TExercisePanel(QWidget* console)
    : TToolWindow(console, QStringLiteral("Ejercicio"), {PanelWidth, PanelHeight}, ColorFloatPanel,
                  QStringLiteral("E J E R C I C I O"), ColorStripExercise) {
  setObjectName(QStringLiteral("ExercisePanel"));
  OpenBt = Named(SpeedButton(this, {8, 32, 84, 22}, QStringLiteral("A&brir…")), "ExerciseOpenBt");
  OpenBt->setToolTip(QStringLiteral("Abre un archivo de ejercicio (.toml) (Alt+B)"));
  FileLabel = Named(Caption(this, {100, 36, PanelWidth - 108, 16}, QString()), "ExerciseFileLabel");
  FileLabel->KeepLetterSpacing();
  TitleLabel = Named(Caption(this, {8, 62, PanelWidth - 16, 20}, QString(), Left, TFace::Big), "ExerciseTitleLabel");
  TitleLabel->KeepLetterSpacing();
  DescriptionLabel = Named(Caption(this, {8, 86, PanelWidth - 16, 64}, QString()), "ExerciseDescriptionLabel");
  DescriptionLabel->KeepLetterSpacing();
  DescriptionLabel->setWordWrap(true);

  // Who does it: remembered from the last exercise, asked before «Comenzar».
  NameEdit = Named(Edit(this, {74, 156, 292, 21}), "ExerciseNameEdit");
  NameEdit->setMaxLength(80);
  NameEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  NameEdit->setToolTip(QStringLiteral("Su nombre y apellidos: van al nombre del archivo de resultados y dentro de él"));
  Named(Caption(this, {8, 159, 64, 16}, QStringLiteral("&Nombre")), "ExerciseNameLabel")->setBuddy(NameEdit);
  IdEdit = Named(Edit(this, {474, 156, PanelWidth - 482, 21}), "ExerciseIdEdit");
  IdEdit->setMaxLength(40);
  IdEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  IdEdit->setToolTip(
      QStringLiteral("Su número de identificación (DNI, número de estudiante o el que use el curso): el profesor "
                     "califica con él"));
  Named(Caption(this, {378, 159, 94, 16}, QStringLiteral("I&dentificador")), "ExerciseIdLabel")->setBuddy(IdEdit);

  Caption(this, {8, 184, 200, 14}, QStringLiteral("Eventos"), Left, TFace::Bold);
  EventTable =
      Named(Table(this, {8, 200, 250, 132}, {{"N.º", 34}, {"t (s)", 52}, {"Cambio", 140}}), "ExerciseEventTable");
  Caption(this, {266, 184, 200, 14}, QStringLiteral("Criterios"), Left, TFace::Bold);
  CriterionTable =
      Named(Table(this, {266, 200, PanelWidth - 274, 132},
                  {{"N.º", 34}, {"Evento", 72}, {"Cifra", 122}, {"Límite", 62}, {"Valor", 62}, {"Resultado", 70}}),
            "ExerciseCriterionTable");

  Progress = Named(new QProgressBar(this), "ExerciseProgress");
  Progress->setGeometry(8, 342, PanelWidth - 108, 18);
  Progress->setRange(0, 1000);
  Progress->setValue(0);
  Progress->setTextVisible(true);
  Progress->setFormat(QString());
  VerdictLabel =
      Named(Caption(this, {8, 366, PanelWidth - 148, 20}, QString(), Left, TFace::Big), "ExerciseVerdictLabel");
  VerdictLabel->KeepLetterSpacing();
  // Two lines: a results file not written says why and what to do.
  NoteLabel = Named(Caption(this, {8, 394, PanelWidth - 16, 34}, QString()), "ExerciseNoteLabel");
  NoteLabel->KeepLetterSpacing();
  NoteLabel->setWordWrap(true);
  NoteLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SaveResultsBt = Named(SpeedButton(this, {PanelWidth - 132, 366, 124, 22}, QStringLiteral("&Guardar resultados")),
                        "ExerciseSaveResultsBt");
  SaveResultsBt->setToolTip(
      QStringLiteral("Escribe el archivo de resultados que no se pudo escribir al terminar el ejercicio (Alt+G)"));
  SaveResultsBt->setEnabled(false);
  StartBt = Named(SpeedButton(this, {PanelWidth - 92, 340, 84, 22}, QStringLiteral("Comen&zar")), "ExerciseStartBt");
  StartBt->setToolTip(
      QStringLiteral("Aplica la planta, el estado inicial y la sintonía del ejercicio y lo ejecuta (Alt+Z)"));
  StartBt->setEnabled(false);
  QuestionsCaption =
      Named(Caption(this, {8, QuestionsTop, PanelWidth - 16, 14},
                    QStringLiteral("Preguntas: respóndalas con un número al terminar la marcha"), Left, TFace::Bold),
            "ExerciseQuestionsCaption");
  QuestionsArea = Named(new QScrollArea(this), "ExerciseQuestionsArea");
  QuestionsArea->setGeometry(8, QuestionsTop + 18, PanelWidth - 16, QuestionsHeight - 52);
  QuestionsArea->setWidgetResizable(false);
  QuestionsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  AnswerBt = Named(
      SpeedButton(this, {PanelWidth - 92, QuestionsTop + QuestionsHeight - 30, 84, 22}, QStringLiteral("&Responder")),
      "ExerciseAnswerBt");
  AnswerBt->setToolTip(QStringLiteral("Califica sus respuestas con las cifras de la marcha y las guarda (Alt+R)"));
  AnswerBt->setEnabled(false);
  for (QWidget* part : std::initializer_list<QWidget*>{QuestionsCaption, QuestionsArea, AnswerBt}) part->hide();

  TitleLabel->setText(QStringLiteral("Ningún ejercicio abierto"));
  DescriptionLabel->setText(
      QStringLiteral("Abra un archivo de ejercicio con «Abrir…»: el programa aplicará los mismos cambios en los "
                     "mismos instantes y calificará la respuesta con los criterios del profesor."));

  connect(OpenBt, &QPushButton::clicked, this, &TExercisePanel::openClicked);
  connect(StartBt, &QPushButton::clicked, this, &TExercisePanel::startClicked);
  connect(SaveResultsBt, &QPushButton::clicked, this, &TExercisePanel::saveResultsClicked);
  BindHandler(AnswerBt, &QPushButton::clicked, this, &TExercisePanel::AnswerBtClick);
}

TStudent TExercisePanel::Student() const {
  return {NameEdit->text().simplified().toStdString(), IdEdit->text().simplified().toStdString()};
}

void TExercisePanel::SetStudent(const QString& name, const QString& id) {
  NameEdit->setText(name);
  IdEdit->setText(id);
}

void TExercisePanel::ShowQuestions(const TExercise& exercise) {
  QWidget* rows = new QWidget;
  FQuestionRows.clear();
  const int width = PanelWidth - 16 - QuestionsArea->verticalScrollBar()->sizeHint().width() - 4;
  int top = 4;
  int number = 0;
  for (const TQuestion& question : exercise.Questions) {
    TQuestionRow row;
    row.Text = Caption(rows, {4, top, width - 244, QuestionRowHeight - 4},
                       QString::number(++number) + QStringLiteral(". ") + Utf8(question.Text));
    row.Text->KeepLetterSpacing();
    row.Text->setWordWrap(true);
    row.Text->setToolTip(Utf8(question.Text));
    row.Answer = Edit(rows, {width - 234, top + 2, 80, 21}, false);
    row.Answer->setObjectName(QStringLiteral("ExerciseAnswerEdit%1").arg(number));
    row.Answer->setToolTip(QStringLiteral("Su respuesta: un número, con coma o punto decimal"));
    row.Verdict = Caption(rows, {width - 146, top + 4, 146, QuestionRowHeight - 6}, QString());
    row.Verdict->KeepLetterSpacing();
    row.Verdict->setObjectName(QStringLiteral("ExerciseAnswerVerdict%1").arg(number));
    FQuestionRows.push_back(row);
    top += QuestionRowHeight;
  }
  rows->setFixedSize(width, top + 2);
  QuestionsArea->setWidget(rows);
  const bool any = !exercise.Questions.empty();
  for (QWidget* part : std::initializer_list<QWidget*>{QuestionsCaption, QuestionsArea, AnswerBt})
    part->setVisible(any);
  AnswerBt->setEnabled(false);
  setFixedSize(PanelWidth, PanelHeight + (any ? QuestionsHeight : 0));
}

void TExercisePanel::AskQuestions() {
  for (const TQuestionRow& row : FQuestionRows) {
    row.Answer->setEnabled(true);
    row.Answer->clear();
    row.Verdict->setText(QString());
  }
  AnswerBt->setEnabled(!FQuestionRows.empty());
  if (!FQuestionRows.empty()) FQuestionRows.front().Answer->setFocus();
  VerdictLabel->setText(QStringLiteral("Responda las preguntas para terminar"));
  VerdictLabel->SetOwnColor(ColorInk);
}

void TExercisePanel::AnswerBtClick() {
  std::vector<std::optional<double>> answers;
  int number = 0;
  for (const TQuestionRow& row : FQuestionRows) {
    ++number;
    const QString typed = row.Answer->text().trimmed();
    if (typed.isEmpty()) {
      answers.emplace_back();
      continue;
    }
    try {
      answers.emplace_back(ParseTypedReal(typed));
    } catch (const EConvertError&) {
      row.Answer->setFocus();
      row.Answer->selectAll();
      throw RefusedInput("La respuesta a la pregunta " + std::to_string(number) + ", «" + typed.toStdString() +
                         "», no es un número: escríbala con cifras, con coma o punto decimal (por ejemplo 0,85).");
    }
  }
  emit answersGiven(answers);
}

void TExercisePanel::ShowAnswers(const std::vector<TQuestionGrade>& questions, bool passed) {
  const char mark = DecimalMark();
  for (std::size_t i = 0; i < questions.size() && i < FQuestionRows.size(); ++i) {
    const TQuestionGrade& q = questions[i];
    const TQuestionRow& row = FQuestionRows[i];
    row.Answer->setEnabled(false);
    const QString figure = q.Value ? Utf8(FormatReal3(*q.Value, mark)) : QStringLiteral("sin definir");
    row.Verdict->setText((q.Answer ? Utf8(VerdictText(q.Passed)) : QStringLiteral("sin responder")) +
                         QStringLiteral(" (marcha: ") + figure + u')');
    row.Verdict->SetOwnColor(q.Passed ? ColorPassed : ColorFailed);
  }
  AnswerBt->setEnabled(false);
  // The answered fields are closed: the focus goes to «Comenzar», not to the name.
  StartBt->setFocus();
  VerdictLabel->setText(Utf8(ExerciseVerdictText(passed)));
  VerdictLabel->SetOwnColor(passed ? ColorPassed : ColorFailed);
}

void TExercisePanel::ShowExercise(const TExercise& exercise, const QString& file) {
  FFile = file;
  FDuration = exercise.Duration;
  FileLabel->setText(QFileInfo(file).fileName());
  FileLabel->setToolTip(QDir::toNativeSeparators(file));
  TitleLabel->setText(Utf8(exercise.Title));
  QString description = Utf8(exercise.Description).trimmed();
  description += (description.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("Duración: ") +
                 Number(exercise.Duration) + QStringLiteral(" s");
  if (exercise.Speed) description += QStringLiteral(", a velocidad ×") + QString::number(*exercise.Speed);
  description += exercise.Tuning ? QStringLiteral("; la sintonía la fija el ejercicio.")
                                 : QStringLiteral("; con su propia sintonía.");
  DescriptionLabel->setText(description);

  EventTable->setRowCount(static_cast<int>(exercise.Events.size()));
  for (std::size_t i = 0; i < exercise.Events.size(); ++i) {
    const TExerciseEvent& event = exercise.Events[i];
    const int row = static_cast<int>(i);
    SetCell(EventTable, row, 0, QString::number(i + 1), true);
    SetCell(EventTable, row, 1, Number(event.Time), true);
    SetCell(EventTable, row, 2, EventChangesText(event), false);
    EventTable->item(row, 2)->setToolTip(EventChangesText(event));
  }
  CriterionTable->setRowCount(static_cast<int>(exercise.Criteria.size()));
  for (std::size_t i = 0; i < exercise.Criteria.size(); ++i) {
    const TCriterion& criterion = exercise.Criteria[i];
    TCriterionGrade limit;
    limit.Max = criterion.Max;
    limit.Min = criterion.Min;
    const int row = static_cast<int>(i);
    SetCell(CriterionTable, row, 0, QString::number(i + 1), true);
    SetCell(CriterionTable, row, 1, Utf8(CriterionScopeText(criterion, DecimalMark())), true);
    SetCell(CriterionTable, row, 2, Utf8(criterion.Figure), false);
    SetCell(CriterionTable, row, 3, Utf8(LimitText(limit, DecimalMark())), false);
    SetCell(CriterionTable, row, 4, QString(), true);
    SetCell(CriterionTable, row, 5, QString(), false);
  }
  Progress->setValue(0);
  Progress->setFormat(QString());
  VerdictLabel->setText(QString());
  if (!FResultsUnsaved) NoteLabel->setText(QString());
  ShowQuestions(exercise);
  NameEdit->setPlaceholderText(exercise.Identification ? QStringLiteral("obligatorio en este ejercicio") : QString());
  IdEdit->setPlaceholderText(exercise.Identification ? QStringLiteral("obligatorio") : QString());
  StartBt->setEnabled(true);
}

void TExercisePanel::ShowRunning(bool running) {
  StartBt->setText(running ? QStringLiteral("Detener e&jercicio") : QStringLiteral("Comen&zar"));
  StartBt->setToolTip(running ? QStringLiteral("Termina el ejercicio antes de tiempo: queda sin calificar (Alt+J)")
                              : QStringLiteral("Aplica la planta, el estado inicial y la sintonía del ejercicio y lo "
                                               "ejecuta (Alt+Z)"));
  OpenBt->setEnabled(!running);
  NameEdit->setEnabled(!running);
  IdEdit->setEnabled(!running);
  if (running) {
    for (const TQuestionRow& row : FQuestionRows) {
      row.Answer->setEnabled(false);
      row.Answer->clear();
      row.Verdict->setText(QString());
    }
    AnswerBt->setEnabled(false);
    for (int row = 0; row < CriterionTable->rowCount(); ++row) {
      SetCell(CriterionTable, row, 4, QString(), true);
      SetCell(CriterionTable, row, 5, QString(), false);
    }
    VerdictLabel->setText(QStringLiteral("En curso…"));
    VerdictLabel->SetOwnColor(ColorInk);
    if (!FResultsUnsaved) NoteLabel->setText(QString());
    ShowProgress(0);
  }
}

void TExercisePanel::ShowProgress(double seconds) {
  const double share = FDuration > 0 ? std::clamp(seconds / FDuration, 0.0, 1.0) : 0.0;
  const int value = static_cast<int>(std::lround(share * 1000));
  if (Progress->value() == value && !Progress->format().isEmpty()) return;
  Progress->setValue(value);
  Progress->setFormat(FmtFloat1(std::min(seconds, FDuration)) + QStringLiteral(" s de ") + Number(FDuration) +
                      QStringLiteral(" s"));
}

void TExercisePanel::ShowGrade(const TExerciseGrade& grade) {
  const char mark = DecimalMark();
  for (const TCriterionGrade& criterion : grade.Criteria) {
    const int row = criterion.Number - 1;
    if (row < 0 || row >= CriterionTable->rowCount()) continue;
    const QRgb color = criterion.Passed ? ColorPassed : ColorFailed;
    SetCell(CriterionTable, row, 4,
            criterion.Value ? Utf8(FormatReal3(*criterion.Value, mark)) : QStringLiteral("sin definir"), true);
    SetCell(CriterionTable, row, 5, Utf8(VerdictText(criterion.Passed)), false, color);
  }
  ShowProgress(FDuration);
  VerdictLabel->setText(Utf8(ExerciseVerdictText(grade.Passed)));
  VerdictLabel->SetOwnColor(grade.Passed ? ColorPassed : ColorFailed);
}

void TExercisePanel::ShowUngraded() {
  VerdictLabel->setText(QStringLiteral("Ejercicio detenido antes del final: sin calificar"));
  VerdictLabel->SetOwnColor(ColorFailed);
}

void TExercisePanel::ShowResultsSaved(const QString& name) {
  FResultsUnsaved = false;
  NoteLabel->SetOwnColor(ColorInk);
  NoteLabel->setText(QStringLiteral("Resultado guardado en «%1».").arg(name));
  SaveResultsBt->setEnabled(false);
}

void TExercisePanel::ShowResultsUnsaved(const QString& names, const QString& reason, bool again) {
  FResultsUnsaved = true;
  NoteLabel->SetOwnColor(ColorFailed);
  const QString what =
      again ? QStringLiteral("Sigue sin poder escribirse «%1» (%2)") : QStringLiteral("No se pudo escribir «%1» (%2)");
  NoteLabel->setText(what.arg(names, reason) +
                     QStringLiteral(": el resultado queda en memoria. Pulse «Guardar resultados» (Alt+G) cuando haya "
                                    "espacio en el disco."));
  SaveResultsBt->setEnabled(true);
}

}  // namespace vasorel
