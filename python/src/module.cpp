// micropinch._core: the program's runs for Python. A run goes through the batch run's own
// code (app/script_run.h) and a scan through the scan command's runner, and their tables
// come back as numpy arrays of the very doubles the CSV writers format, by the columns the
// writers' own tables define (ResultsCsvColumns, ScanOutcomeColumns): a column the CSV
// gains is a column here too, and every number is the double the command line writes,
// with no text in between. A fit is the fit command's: its options are read by the
// command's parser, the fit prepared, run, reported and written by the command's own
// functions (app/fit_command.h).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/fit_command.h"
#include "app/fit_shots_command.h"
#include "app/results_csv.h"
#include "app/run_record.h"
#include "app/script_run.h"
#include "console/number_format.h"
#include "csv_columns.h"
#include "figures/draw_figure.h"
#include "figures/fit_figure.h"
#include "figures/scan_figure.h"
#include "host/available_memory.h"
#include "host/byte_sink.h"
#include "host/default_jobs.h"
#include "host/file_error.h"
#include "host/standard_streams.h"
#include "inference/derived_quantities.h"
#include "inference/derived_report.h"
#include "model/classic_format.h"
#include "model/pinch_parameters.h"
#include "params/defaults_file.h"
#include "params/parameter_items.h"
#include "params/parameter_overrides.h"
#include "plots/plot_series.h"
#include "studies/current_fit.h"
#include "studies/current_trace.h"
#include "studies/fit_report.h"
#include "studies/scan_csv.h"
#include "studies/scan_grid.h"
#include "studies/scan_runner.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace micropinch {

namespace {

// A setup: its parameters, the file they were read from, and the settings made on top
// of it by name, in their order (as the command line's --set options would make them).
struct Setup {
  PinchParameters params;
  std::string path;
  std::vector<std::string> settings;
};

[[noreturn]] void Raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw py::error_already_set();
}

// A signal (Ctrl-C) that comes while work runs without the interpreter's lock: Poll,
// from the thread that polls for an interruption, takes the lock to look for one and
// keeps it (true: the work is to end); RaiseIfAny, back under the lock, raises it.
class PendingSignal {
 public:
  bool Poll() {
    py::gil_scoped_acquire acquire;
    if (PyErr_CheckSignals() == 0) return false;
    PyErr_Fetch(&type_, &value_, &traceback_);
    return true;
  }
  void RaiseIfAny() {
    if (!type_) return;
    PyErr_Restore(type_, value_, traceback_);
    type_ = value_ = traceback_ = nullptr;
    throw py::error_already_set();
  }

 private:
  PyObject *type_ = nullptr, *value_ = nullptr, *traceback_ = nullptr;
};

// Raises the OSError subclass that Python gives the error number (FileNotFoundError for
// ENOENT, PermissionError for EACCES and EPERM, IsADirectoryError for EISDIR,
// NotADirectoryError, ...; OSError for the others), with `message`, the command's words,
// as its text and the number as its errno. The one place that maps a file's failure.
[[noreturn]] void RaiseOSError(int errorNumber, const std::string& message,
                               const std::string& path = "") {
  if (!path.empty()) {
    // With the file's name, as Python's own file functions raise it (filename, strerror),
    // its text still the command's line.
    const py::object name = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<py::ssize_t>(path.size())));
    if (!name) throw py::error_already_set();
    const py::object error =
        py::module_::import("micropinch").attr("_file_error")(errorNumber, message, name);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
  }
  // OSError(errno, text) is made as the subclass of that number (PEP 3151).
  const py::object kind = py::reinterpret_borrow<py::object>(PyExc_OSError)(errorNumber, "");
  const py::object type = py::reinterpret_borrow<py::object>(py::type::handle_of(kind));
  const py::object error = type(message);
  error.attr("errno") = errorNumber;  // the text stays the message alone
  PyErr_SetObject(type.ptr(), error.ptr());
  throw py::error_already_set();
}

// A file the program's code could not use: the OSError of its error number, found again
// from the file system (the readers and writers tell their failures in words), or the
// `otherwise` one (EIO when it cannot be told) for a file that can be used now.
[[noreturn]] void RaiseFileError(const std::string& path, FileUse use, const std::string& message,
                                 int otherwise = EIO) {
  const int number = FileErrorNumber(path, use);
  RaiseOSError(number != 0 ? number : otherwise, message, path);
}

std::string TypeName(const py::handle& value) {
  return py::str(py::type::handle_of(value).attr("__name__"));
}

// The file name of a path argument, a str or an os.PathLike that gives one; `what`
// names the argument. TypeError for anything else (bytes too), ValueError for a NUL in
// it, which the file system would take as the name's end.
std::string PathText(const py::handle& path, const std::string& what) {
  const std::string takes = what + " takes a path (a str or an os.PathLike)";
  if (!py::isinstance<py::str>(path) && !py::hasattr(path, "__fspath__"))
    Raise(PyExc_TypeError, takes + ", not " + TypeName(path));
  const py::object name = py::module_::import("os").attr("fspath")(path);
  if (!py::isinstance<py::str>(name))
    Raise(PyExc_TypeError, takes + " that gives a str, not " + TypeName(name));
  std::string text = name.cast<std::string>();
  if (text.find('\0') != std::string::npos)
    Raise(PyExc_ValueError, what + " " + py::repr(name).cast<std::string>() +
                                " holds a NUL character, which no file name can");
  return text;
}

// The text a value is given as on the command line: a string as it is, an integer in
// decimals, any other number as the shortest decimal that reads back as the same double.
std::string ValueText(const py::handle& value) {
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  if (py::isinstance<py::bool_>(value))
    Raise(PyExc_TypeError, "a parameter takes a number, not a bool");
  if (PyIndex_Check(value.ptr()))
    return py::str(py::int_(py::reinterpret_borrow<py::object>(value)));
  return py::repr(py::float_(py::reinterpret_borrow<py::object>(value)));
}

// "NAME=VALUE" of every keyword, in their order.
std::vector<std::string> SettingTexts(const py::dict& overrides) {
  std::vector<std::string> texts;
  for (const auto& [name, value] : overrides)
    texts.push_back(name.cast<std::string>() + "=" + ValueText(value));
  return texts;
}

// Applies settings as --set does; a setting that cannot be applied raises ValueError with
// the command's line.
void Apply(const std::vector<std::string>& settings, PinchParameters& params) {
  std::string error;
  if (!ApplyOverrides(settings, params, &error)) Raise(PyExc_ValueError, error);
}

const ParameterItem& ItemNamed(const std::string& name) {
  std::string error;
  const ParameterItem* item = FindItemByName(name, &error);
  if (!item) Raise(PyExc_KeyError, error);
  return *item;
}

py::object ValueOf(const Setup& setup, const std::string& name) {
  const ParameterItem& item = ItemNamed(name);
  if (item.store == ItemStore::kNearest) return py::int_(setup.params.*item.integer);
  return py::float_(ItemRecordValue(setup.params, item));
}

std::vector<std::string> MenuNames() {
  std::vector<std::string> names;
  for (const auto& page : kMenuItems)
    for (const ParameterItem& item : page)
      if (item.store != ItemStore::kNothing) names.push_back(item.name);
  return names;
}

Setup LoadSetupFile(const py::object& path) {
  Setup setup;
  setup.path = PathText(path, "path");
  // As the batch run reads it, with no --set settings.
  const SetupLoad load = LoadSetup(setup.path, {}, setup.params);
  if (!load.ok) RaiseFileError(setup.path, FileUse::kRead, load.error);
  for (const std::string& warning : load.warnings) {
    if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) != 0) throw py::error_already_set();
  }
  return setup;
}

// The columns as numpy arrays by name: float64 for a numeric column, str for the others.
py::dict ColumnArrays(const CsvColumns& table) {
  py::dict arrays;
  py::object array = py::module_::import("numpy").attr("array");
  for (const CsvColumns::Column& column : table.columns()) {
    if (column.numeric) {
      arrays[py::str(column.name)] = py::array_t<double>(
          static_cast<py::ssize_t>(column.numbers.size()), column.numbers.data());
    } else {
      arrays[py::str(column.name)] = array(py::cast(column.texts), "dtype"_a = "str");
    }
  }
  return arrays;
}

// The plot series a run gives: the name of each, the CSV's name where the series holds the
// CSV column's doubles (else the name in the CSV's manner, with its unit), and the plot's
// own name, which scripts written before kept using.
struct PlotSeriesName {
  const char* name;
  const char* plotName;
  const std::vector<double> PlotSeries::*member;
};
constexpr PlotSeriesName kPlotSeriesNames[] = {
    {"time_us", "time", &PlotSeries::time},
    {"radius_cm", "Radius", &PlotSeries::Radius},
    {"Te_eV", "Te", &PlotSeries::Te},
    {"Ne_per_cm3", "Ne", &PlotSeries::Ne},
    {"Ni_per_cm", "Ni", &PlotSeries::Ni},
    {"current_A", "Cur", &PlotSeries::Cur},
    // The powers of the whole neck (the CSV's powers per cm times its length).
    {"Qcoul_W", "Qcoul", &PlotSeries::Qcoul},
    {"Qan_W", "Qan", &PlotSeries::Qan},
    {"Qmag_W", "Qmag", &PlotSeries::Qmag},
    {"Qouf_W", "Qoutf", &PlotSeries::Qoutf},
    {"Qrad_W", "Qrad", &PlotSeries::Qrad},
    {"netau_interval_s_per_cm3", "nedtInterval", &PlotSeries::nedtInterval},
    {"C_over_A", "Ca", &PlotSeries::Ca},
    {"beta", "beta", &PlotSeries::beta},
    {"optical_depth", "tau", &PlotSeries::tau},
};

// A numpy array of doubles, shaped (count, length), made here and filled by `fill`
// with a pointer to its first element.
template <typename Fill>
py::array_t<double> Matrix(size_t count, size_t length, Fill fill) {
  py::array_t<double> matrix({static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(length)});
  fill(matrix.mutable_data());
  return matrix;
}

// One run: the table's columns (one row of the matrix each, in the CSV's order), the plot
// samples (one row each, in kPlotSeriesNames' order), the stop's code and words, and what
// the record is made from, its text made when it is asked for.
py::tuple RunTable(const Setup& setup, const py::dict& overrides) {
  RunInputs inputs;
  inputs.setupPath = setup.path;
  inputs.overrides = setup.settings;
  const std::vector<std::string> settings = SettingTexts(overrides);
  inputs.overrides.insert(inputs.overrides.end(), settings.begin(), settings.end());
  PinchParameters params = setup.params;
  Apply(settings, params);

  ScriptRun run;
  {
    py::gil_scoped_release release;
    run = RunForScript(params, inputs, setup.path);
  }
  if (!run.refusal.empty()) Raise(PyExc_ValueError, run.refusal);
  const size_t rows = run.table.rows(), columns = run.table.columns();
  const std::span<const double> values = run.table.values();
  py::array_t<double> table = Matrix(columns, rows, [&](double* out) {
    for (size_t c = 0; c < columns; ++c)
      for (size_t r = 0; r < rows; ++r) out[c * rows + r] = values[r * columns + c];
  });
  const size_t samples = static_cast<size_t>(run.plots.sampleCount);
  py::array_t<double> plots = Matrix(std::size(kPlotSeriesNames), samples, [&](double* out) {
    for (const PlotSeriesName& series : kPlotSeriesNames) {
      // Samples are kept from index 1.
      std::copy_n((run.plots.*series.member).data() + 1, samples, out);
      out += samples;
    }
  });
  return py::make_tuple(std::move(table), std::move(plots), run.record.stop.code,
                        run.record.stop.reason, std::move(run.record));
}

// The threads of a scan: for None the CPUs Slurm gives the task, else every usable core
// (ValueError for a SLURM_CPUS_PER_TASK that is no number), else a whole number from 1 to
// kMaxJobs (TypeError for another type, ValueError for another number).
int JobsOf(const py::object& jobs) {
  if (jobs.is_none()) {
    std::string error;
    const int n = DefaultJobs(&error);
    if (n == 0) Raise(PyExc_ValueError, error + " (jobs=N sets the number of jobs)");
    return n;
  }
  const std::string takes = "jobs takes a whole number from 1 to " + std::to_string(kMaxJobs);
  if (py::isinstance<py::bool_>(jobs) || !PyIndex_Check(jobs.ptr()))
    Raise(PyExc_TypeError, takes + " or None, not " + TypeName(jobs));
  const py::object n = py::reinterpret_steal<py::object>(PyNumber_Index(jobs.ptr()));
  if (!n) throw py::error_already_set();
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(n.ptr(), &overflow);
  if (overflow != 0 || value < 1 || value > kMaxJobs)
    Raise(PyExc_ValueError, takes + ", not " + py::str(n).cast<std::string>());
  return static_cast<int>(value);
}

// What the columns of a scan's results take in memory, bytes a setup: a number or integer
// column its numpy array's element, written as the setup is done; the text column (stop)
// a std::string as the setup is done, then a Python str in a list and a field of the
// numpy array of str (4 bytes a character, as long as the longest stop).
constexpr uint64_t kNumberCellBytes = 8;
constexpr uint64_t kTextCellBytes = 32 + 80 + 8 + 4 * 24;

uint64_t ScanResultBytes(const ScanGrid& grid) {
  const uint64_t columns = 1 + grid.axes().size() + ScanOutcomeColumns().size();
  const uint64_t perSetup = (columns - 1) * kNumberCellBytes + kTextCellBytes;
  return grid.size() > UINT64_MAX / perSetup ? UINT64_MAX : grid.size() * perSetup;
}

// The results of a scan come back whole, so a grid whose results would not fit into the
// memory available now is refused before it runs (MemoryError, with the estimate) rather
// than grown into the machine's swap.
void RefuseResultsBeyondMemory(const ScanGrid& grid) {
  const uint64_t needed = ScanResultBytes(grid);
  const uint64_t available = AvailableMemoryBytes();
  if (available == 0 || needed <= available) return;
  auto gigabytes = [](uint64_t bytes) {
    return ClassicText("%.3g GB", static_cast<double>(bytes) / 1e9);
  };
  Raise(PyExc_MemoryError,
        "the results of the scan's " + std::to_string(grid.size()) + " setups would take about " +
            gigabytes(needed) + " of memory, and " + gigabytes(available) +
            " are available; scan fewer setups, or run the command micropinch scan, which "
            "writes its lines to a file as they come");
}

// Takes everything and keeps nothing: the lines of a scan whose outcomes come as numbers.
class NoBytes : public ByteSink {
 public:
  bool Open(std::string*) override { return true; }
  bool Write(std::string_view, std::string*) override { return true; }
  bool Close(std::string*) override { return true; }
  std::string Name() const override { return "nothing"; }
};

// The scan's columns, (name, array) in the scan CSV's order, and its axes, (menu name,
// values in the menu's unit) in the order given, the first varying slowest.
// The grid of a scan, kept with the Scan so that sc.figure(path, value) draws the figure
// that scan --plot draws of the same grid.
struct ScanFigureSource {
  ScanGrid grid;
};

// Draws the figure of the scan's column `value` into `path` (.png, .svg or .pdf) from the
// scan's columns, (name, array) in the CSV's order, `title` naming it in the figure's
// title as the command names its file: ValueError for a name of another kind
// or a column the figure cannot show, the OSError of the system's reason when the file
// cannot be written.
void WriteScanFigureOf(const ScanFigureSource& source, const py::handle& path,
                       const std::string& value, const std::string& title,
                       const py::list& columns) {
  const std::string name = PathText(path, "path");
  const std::string problem = FigureNameProblem("path", name);
  if (!problem.empty()) Raise(PyExc_ValueError, problem);
  CsvTable table;
  py::object asDoubles = py::module_::import("numpy").attr("asarray");
  for (const py::handle& column : columns) {
    const auto pair = column.cast<py::tuple>();
    table.names.push_back(pair[0].cast<std::string>());
    const py::array values = pair[1].cast<py::array>();
    if (values.dtype().kind() == 'U') {  // the stop's texts: no number
      table.columns.emplace_back(static_cast<size_t>(values.size()), NAN);
      continue;
    }
    const auto numbers = asDoubles(values, "dtype"_a = "float64").cast<py::array_t<double>>();
    table.columns.emplace_back(numbers.data(), numbers.data() + numbers.size());
  }
  Figure figure;
  std::string error;
  if (!ScanFigure(source.grid, table, value, title, &figure, &error))
    Raise(PyExc_ValueError, error);
  bool written;
  {
    py::gil_scoped_release release;
    written = WriteFigure(figure, name, &error);
  }
  if (!written) {
    const int number = FileErrorNumber(name, FileUse::kWrite);
    RaiseOSError(number != 0 ? number : EIO, error);
  }
}

py::tuple ScanColumns(const Setup& setup, const py::dict& vary, const py::object& jobs,
                      const py::dict& overrides) {
  PinchParameters base = setup.params;
  Apply(SettingTexts(overrides), base);

  std::vector<ScanAxis> axes;
  std::string error;
  for (const auto& [name, values] : vary) {
    std::string text = name.cast<std::string>() + "=";
    if (py::isinstance<py::str>(values)) {
      text += values.cast<std::string>();
    } else if (py::isinstance<py::iterable>(values)) {
      bool first = true;
      for (const py::handle& value : values) {
        if (!first) text += ',';
        text += ValueText(value);
        first = false;
      }
    } else {
      text += ValueText(values);
    }
    ScanAxis axis;
    if (!ParseScanAxis(text, &axis, &error)) Raise(PyExc_ValueError, error);
    axes.push_back(std::move(axis));
  }
  ScanGrid grid;
  if (!ScanGrid::Make(std::move(axes), &grid, &error)) Raise(PyExc_ValueError, error);
  const int threads = JobsOf(jobs);
  RefuseResultsBeyondMemory(grid);

  // The columns, made whole before the scan and written by the threads that run the
  // setups, each setup its own element: index, the axes, then the outcome's columns.
  const size_t count = static_cast<size_t>(grid.size());
  const std::span<const ScanOutcomeColumn> outcomeColumns = ScanOutcomeColumns();
  py::array_t<int64_t> indexes(static_cast<py::ssize_t>(count));
  std::vector<py::object> arrays;
  std::vector<double*> axisValues, numbers;
  std::vector<int64_t*> integers;
  for (size_t i = 0; i < grid.axes().size(); ++i) {
    py::array_t<double> column(static_cast<py::ssize_t>(count));
    axisValues.push_back(column.mutable_data());
    arrays.push_back(std::move(column));
  }
  for (const ScanOutcomeColumn& column : outcomeColumns) {
    if (column.kind == ScanOutcomeColumn::Kind::kInteger) {
      py::array_t<int64_t> values(static_cast<py::ssize_t>(count));
      integers.push_back(values.mutable_data());
      arrays.push_back(std::move(values));
    } else if (column.kind == ScanOutcomeColumn::Kind::kNumber) {
      py::array_t<double> values(static_cast<py::ssize_t>(count));
      numbers.push_back(values.mutable_data());
      arrays.push_back(std::move(values));
    } else {
      arrays.push_back(py::none());  // the stop, made from the texts after the scan
    }
  }
  std::vector<std::string> stops(count);
  int64_t* const indexOut = indexes.mutable_data();

  NoBytes sink;
  const ScanPlan plan{base, grid, ScanShard{}, threads};
  // The scan runs without the interpreter's lock; the thread that writes the lines takes
  // it to look for a signal (Ctrl-C), which then ends the scan and is raised here.
  PendingSignal pending;
  ScanHooks hooks;
  hooks.interrupted = [&] { return pending.Poll(); };
  const size_t axisCount = grid.axes().size();
  hooks.outcome = [&](uint64_t index, const double* values, const SetupOutcome& o) {
    // The whole grid is one shard: the setup's place is its index.
    indexOut[index] = static_cast<int64_t>(index);
    for (size_t i = 0; i < axisCount; ++i) axisValues[i][index] = values[i];
    const bool refused = !o.refusal.empty();
    size_t integer = 0, number = 0;
    for (const ScanOutcomeColumn& column : outcomeColumns) {
      // A setup the model cannot run: stop code 0, the reasons, no values (NaN; 0 for a
      // count such as its rows, which it has none of).
      switch (column.kind) {
        case ScanOutcomeColumn::Kind::kInteger:
          integers[integer++][index] = refused ? 0 : static_cast<int64_t>(column.value(o));
          break;
        case ScanOutcomeColumn::Kind::kNumber:
          numbers[number++][index] = refused ? NAN : column.value(o);
          break;
        case ScanOutcomeColumn::Kind::kText:
          stops[index] = refused ? ScanRefusalText(o) : o.stopReason;
          break;
      }
    }
  };
  ScanResult result;
  {
    py::gil_scoped_release release;
    result = RunScanLines(plan, sink, hooks);
  }
  pending.RaiseIfAny();
  if (result.end != ScanEnd::kDone) Raise(PyExc_RuntimeError, "the scan ended early");

  // The columns by the scan CSV's names, in its order.
  const std::string header = ScanHeader(grid);
  std::vector<std::string> names;
  for (size_t from = 0; from < header.size();) {
    const size_t to = header.find_first_of(",\n", from);
    names.push_back(header.substr(from, to - from));
    from = to + 1;
  }
  py::list columns;
  columns.append(py::make_tuple(names[0], std::move(indexes)));
  py::object array = py::module_::import("numpy").attr("array");
  for (size_t i = 0; i < arrays.size(); ++i) {
    if (arrays[i].is_none()) {
      py::list texts;
      for (std::string& stop : stops) {
        texts.append(py::str(stop));
        std::string().swap(stop);  // the texts are Python's now
      }
      arrays[i] = array(texts, "dtype"_a = "str");
    }
    columns.append(py::make_tuple(names[i + 1], std::move(arrays[i])));
  }
  py::list axisList;
  for (const ScanAxis& axis : grid.axes())
    axisList.append(py::make_tuple(
        axis.item->name,
        py::array_t<double>(static_cast<py::ssize_t>(axis.values.size()), axis.values.data())));
  auto figure = std::make_shared<ScanFigureSource>();
  figure->grid = std::move(grid);
  return py::make_tuple(columns, axisList, py::cast(figure));
}

std::string Shortest(double value) {
  char text[kShortestMaxLength + 1];
  text[FormatShortest(text, sizeof text, value)] = '\0';
  return text;
}

// A trace given as two arrays, read as the trace reader reads a file of their points in
// the given units: the same checks and messages, point i (from 1) as the file's line i.
// Each number goes as the shortest decimal that reads back as the same double, so the
// trace holds what a file of the same numbers would give.
CurrentTrace TraceOfArrays(const py::array_t<double, py::array::forcecast>& times,
                           const py::array_t<double, py::array::forcecast>& currents,
                           const std::string& unitsText, bool sort) {
  if (times.ndim() != 1 || currents.ndim() != 1)
    Raise(PyExc_ValueError, "the trace's times and currents are one-dimensional arrays");
  if (times.size() != currents.size())
    Raise(PyExc_ValueError, "the trace has " + std::to_string(times.size()) + " times and " +
                                std::to_string(currents.size()) + " currents");
  std::string error;
  TraceReadOptions options;
  if (!ParseTraceUnits(unitsText, &options.units, &error)) Raise(PyExc_ValueError, error);
  options.interrupted = [] { return PyErr_CheckSignals() != 0; };
  options.sort = sort;
  std::string text;
  const auto t = times.unchecked<1>();
  const auto c = currents.unchecked<1>();
  // One point past the most a trace holds is enough for the reader's refusal.
  const py::ssize_t points =
      std::min<py::ssize_t>(times.size(), static_cast<py::ssize_t>(kMaxTracePoints) + 1);
  for (py::ssize_t i = 0; i < points; ++i) {
    if (i % kTracePollLines == 0 && PyErr_CheckSignals() != 0) throw py::error_already_set();
    text += Shortest(t(i)) + "," + Shortest(c(i)) + "\n";
  }
  CurrentTrace trace;
  const TraceRead read = ParseTrace(text, "the trace arrays", options, &trace, &error);
  if (read == TraceRead::kInterrupted) throw py::error_already_set();
  if (read == TraceRead::kRefused) Raise(PyExc_ValueError, error);
  return trace;
}

// What a fit's figure is drawn from, kept with the Fit so that fit.figure(path) draws
// the figure --plot draws.
struct FitFigureSource {
  CurrentTrace trace;
  FitResult result;
  std::string traceName;
  RecordInfo record;      // a record of dI/dt gets the panel of its derivatives
  DerivedResult derived;  // what the fit says about the plasma: the band and the scatter
};

// Draws the fit's figure into `path` (.png, .svg or .pdf) as --plot does: ValueError for
// another name, the OSError of the system's reason when the file cannot be written.
void WriteFitFigure(const FitFigureSource& source, const py::handle& path) {
  const std::string name = PathText(path, "path");
  const std::string problem = FigureNameProblem("path", name);
  if (!problem.empty()) Raise(PyExc_ValueError, problem);
  std::string error;
  bool written;
  {
    py::gil_scoped_release release;
    const Figure figure =
        source.record.kind == TraceKind::kDerivative
            ? FitFigure(source.trace, source.result, source.traceName, source.record,
                        CompareDerivatives(source.record, source.result), &source.derived)
            : FitFigure(source.trace, source.result, source.traceName, &source.derived);
    written = WriteFigure(figure, name, &error);
  }
  if (!written) {
    const int number = FileErrorNumber(name, FileUse::kWrite);
    RaiseOSError(number != 0 ? number : EIO, error);
  }
}

// Draws the joint scatter of two derived quantities into `path`, as --plot-derived does:
// ValueError for an unknown name, a figure's name it does not draw or a fit without
// draws that ran.
void WriteDerivedFigure(const FitFigureSource& source, const py::handle& path, const std::string& x,
                        const std::string& y) {
  const std::string name = PathText(path, "path");
  for (const std::string* q : {&x, &y})
    if (!FindDerivedColumn(*q))
      Raise(PyExc_ValueError,
            "no derived quantity " + *q + "; the quantities are " + DerivedColumnNames());
  if (x == y) Raise(PyExc_ValueError, "give two different quantities");
  if (!source.derived.computed || source.derived.counts.used == 0)
    Raise(PyExc_ValueError, "no draw ran to the fitted run's stop, so there is nothing to draw");
  const std::string problem = FigureNameProblem("path", name);
  if (!problem.empty()) Raise(PyExc_ValueError, problem);
  std::string error;
  bool written;
  {
    py::gil_scoped_release release;
    written =
        WriteFigure(DerivedScatterFigure(source.derived, x, y, source.traceName), name, &error);
  }
  if (!written) {
    const int number = FileErrorNumber(name, FileUse::kWrite);
    RaiseOSError(number != 0 ? number : EIO, error);
  }
}

// The used draws as arrays, by the quantities' and the free parameters' names.
py::dict DrawArrays(const DerivedResult& d) {
  py::dict draws;
  if (!d.computed) return draws;
  const auto columns = DerivedColumns();
  const size_t n = d.plan.names.size(), q = columns.size();
  std::vector<size_t> used;
  for (size_t i = 0; i < d.use.size(); ++i)
    if (d.use[i] == DrawUse::kUsed) used.push_back(i);
  auto column = [&](const std::vector<double>& values, size_t width, size_t k) {
    py::array_t<double> a(static_cast<py::ssize_t>(used.size()));
    auto out = a.mutable_unchecked<1>();
    for (size_t r = 0; r < used.size(); ++r)
      out(static_cast<py::ssize_t>(r)) = values[used[r] * width + k];
    return a;
  };
  for (size_t k = 0; k < q; ++k) draws[columns[k].name] = column(d.quantityValues, q, k);
  for (size_t j = 0; j < n; ++j) draws[py::str(d.plan.names[j])] = column(d.parameterValues, n, j);
  return draws;
}

// The fit the command line `micropinch fit SETUP ARGUMENTS` makes, of the setup with the
// overrides applied, and its files written as the command writes them. The trace is the
// file of --trace among the arguments, or the arrays when times is not None. Returns the
// report's JSON text, the summary, the warnings, the fitted setup, the window's points
// (times in s, measured and model current and residuals in A) and what its figure is
// drawn from.
py::tuple FitTrace(const Setup& setup, std::vector<std::string> arguments, const py::object& times,
                   const py::object& currents, const py::object& unitsText,
                   const py::dict& overrides) {
  const bool arrays = !times.is_none();
  // The parser wants a --trace file; the arrays stand in for it and name none.
  if (arrays) arguments.insert(arguments.begin(), {"--trace", "-"});
  FitCommandLine cl = ParseFitCommandLine(arguments);
  if (!cl.error.empty()) Raise(PyExc_ValueError, cl.error);
  if (arrays) cl.tracePath.clear();
  cl.setupPath = setup.path;
  if (const std::string clash = FitFileClash(cl); !clash.empty()) Raise(PyExc_ValueError, clash);
  // The setup's settings, the overrides, then the comparison's gain and offset of the
  // arguments (--set gain=G), which PrepareFit takes.
  const std::vector<std::string> comparison = cl.overrides;
  const std::vector<std::string> settings = SettingTexts(overrides);
  cl.overrides = setup.settings;
  cl.overrides.insert(cl.overrides.end(), settings.begin(), settings.end());
  cl.overrides.insert(cl.overrides.end(), comparison.begin(), comparison.end());
  PinchParameters params = setup.params;
  Apply(settings, params);

  std::string error;
  if (!arrays && !cl.traces.empty()) {
    // A trace with overrides of its own (FILE:NAME=VALUE,...): they come after the rest.
    std::vector<std::string> own;
    if (!ShotTraceOverrides(cl, cl.traces.front(), &own, &error)) Raise(PyExc_ValueError, error);
    cl.overrides.insert(cl.overrides.end(), own.begin(), own.end());
    FitCommandLine ownLine;
    ownLine.overrides = own;
    Apply(SetupOverrides(ownLine), params);
  }
  CurrentTrace trace;
  RecordInfo record;
  if (arrays) {
    if (unitsText.is_none())
      Raise(PyExc_ValueError,
            "a trace given as arrays needs trace_units, TIME,CURRENT (for example \"us,kA\")");
    CurrentTrace raw = TraceOfArrays(times.cast<py::array_t<double, py::array::forcecast>>(),
                                     currents.cast<py::array_t<double, py::array::forcecast>>(),
                                     unitsText.cast<std::string>(), cl.sort);
    // Calibrated, its baseline taken off, integrated from dI/dt as a file's record would be.
    RecordOptions conversion;
    if (!FitRecordOptions(cl, &conversion, &error) ||
        !ConvertFitRecord(std::move(raw), conversion, "the trace arrays", &trace, &record, &error))
      Raise(PyExc_ValueError, error);
  } else {
    TraceUnits units;
    if (!cl.traceUnits.empty() && !ParseTraceUnits(cl.traceUnits, &units, &error))
      Raise(PyExc_ValueError, error);
    // The units are good: a failure is the file's, or a line's in it. A file that cannot
    // be opened, or a folder, is told before.
    const int unusable = FileErrorNumber(cl.tracePath, FileUse::kRead);
    if (unusable != 0)
      RaiseOSError(unusable,
                   "cannot read the trace " + cl.tracePath + ": " + std::strerror(unusable),
                   cl.tracePath);
    // The reading holds the interpreter's lock and looks for a signal (Ctrl-C) as it goes.
    const TraceRead read = ReadFitRecord(
        cl, [] { return PyErr_CheckSignals() != 0; }, &trace, &record, &error);
    if (read == TraceRead::kInterrupted) throw py::error_already_set();
    if (read == TraceRead::kRefused) {
      const int number = FileErrorNumber(cl.tracePath, FileUse::kRead);
      if (number != 0) RaiseOSError(number, error, cl.tracePath);
      Raise(PyExc_ValueError, error);
    }
  }
  FitOptions options;
  FitInputs inputs;
  if (!PrepareFit(cl, params, trace, &options, &inputs, &error)) Raise(PyExc_ValueError, error);
  TakeRecord(std::move(record), &options, &inputs);

  // The fit runs without the interpreter's lock; the calling thread, which polls for an
  // interruption, takes it to look for a signal (Ctrl-C), which then ends the fit and is
  // raised here.
  PendingSignal pending;
  options.interrupted = [&] { return pending.Poll(); };
  FitResult result;
  {
    py::gil_scoped_release release;
    result = FitCurrentTrace(trace, options);
  }
  pending.RaiseIfAny();
  if (!result.error.empty()) Raise(PyExc_ValueError, result.error);
  DerivedResult derived;
  {
    py::gil_scoped_release release;
    derived = DeriveFitQuantities(cl, options, result);
  }
  pending.RaiseIfAny();

  // The files all or none, as the command writes them: a signal (Ctrl-C) that came
  // while they were made ready stops them all and is raised here; once they take their
  // names the call returns as if it had not come.
  FitFilesWritten files;
  {
    py::gil_scoped_release release;
    files = WriteFitFiles(
        cl, inputs, trace, result, [&] { return pending.Poll(); }, &derived);
  }
  pending.RaiseIfAny();
  if (!files.failures.empty()) {
    std::string message;
    for (const std::string& line : files.failures) message += (message.empty() ? "" : "\n") + line;
    // The kind of the first file that cannot be written.
    int number = 0;
    for (const std::string* path :
         {&cl.outputPath, &cl.reportPath, &cl.plotPath, &cl.plotDerivedPath})
      if (number == 0 && !path->empty()) number = FileErrorNumber(*path, FileUse::kWrite);
    RaiseOSError(number != 0 ? number : EIO, message);
  }

  // The fitted setup, and the settings that make it of the one given.
  // Its settings are the setup's: the comparison's gain and offset are the fit's alone.
  Setup fitted{result.fitted, setup.path, SetupOverrides(cl)};
  for (const FittedParameter& p : result.parameters)
    if (p.free.item) fitted.settings.push_back(p.free.name + "=" + Shortest(p.value));

  auto array = [](const std::vector<double>& v) {
    return py::array_t<double>(static_cast<py::ssize_t>(v.size()), v.data());
  };
  // The warnings as the command writes them, with the notes that go with --output.
  std::vector<std::string> warnings = FitWarnings(result);
  for (const std::string& note : FittedSetupNotes(cl, result)) warnings.push_back(note);
  auto figure = std::make_shared<FitFigureSource>();
  figure->traceName = cl.tracePath;
  const FitReportExtras extras = DerivedReportExtras(derived);
  py::tuple fitTuple = py::make_tuple(
      FitReportJson(inputs, result, extras), FitSummaryText(inputs, result, extras), warnings,
      fitted, array(result.times), array(result.measuredCurrents), array(result.modelCurrents),
      array(result.residuals), py::none(), DrawArrays(derived));
  figure->trace = std::move(trace);
  figure->result = std::move(result);
  figure->record = std::move(inputs.record);
  figure->derived = std::move(derived);
  fitTuple[8] = py::cast(figure);
  // A Ctrl-C that came once the files took their names is too late to stop them: the
  // call returns as the command then ends with 0, so that KeyboardInterrupt out of it
  // always means that nothing was written. Other signals' handlers keep their say.
  if (PyErr_CheckSignals() != 0) {
    if (!PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) throw py::error_already_set();
    PyErr_Clear();
  }
  return fitTuple;
}

// The fit of several shots (--shared) or each alone (--each) that the command line
// `micropinch fit SETUP ARGUMENTS` makes, of the setup with the overrides applied, its
// files written as the command writes them. Returns the report's JSON text (empty with
// --each), the summary, the warnings, the table's CSV text and, for each shot, its
// values, uncertainties ({name: value}), RMS (A) and whether it reached its trace.
py::tuple FitShotsTraces(const Setup& setup, const std::vector<std::string>& arguments,
                         const py::dict& overrides) {
  FitCommandLine cl = ParseFitCommandLine(arguments);
  if (!cl.error.empty()) Raise(PyExc_ValueError, cl.error);
  cl.setupPath = setup.path;
  const std::vector<std::string> settings = SettingTexts(overrides);
  cl.overrides = setup.settings;
  cl.overrides.insert(cl.overrides.end(), settings.begin(), settings.end());
  // Without the interpreter's lock, as the single fit; a signal (Ctrl-C) ends it and is
  // raised here.
  PendingSignal pending;
  auto signalled = [&] { return pending.Poll(); };
  ShotsRun run;
  {
    py::gil_scoped_release release;
    run = FitShots(cl, signalled, {}, signalled);
  }
  pending.RaiseIfAny();
  if (run.interrupted) Raise(PyExc_KeyboardInterrupt, "the fit was interrupted; nothing written");
  if (!run.error.empty()) {
    if (run.errorNumber != 0) RaiseOSError(run.errorNumber, run.error, setup.path);
    if (!run.failedTrace.empty()) {
      const int number = FileErrorNumber(run.failedTrace, FileUse::kRead);
      if (number != 0) RaiseOSError(number, run.error, run.failedTrace);
    }
    Raise(PyExc_ValueError, run.error);
  }
  if (!run.failures.empty()) {
    std::string message;
    for (const std::string& line : run.failures) message += (message.empty() ? "" : "\n") + line;
    int number = 0;
    for (const std::string* path : {&cl.reportPath, &cl.tablePath})
      if (number == 0 && !path->empty()) number = FileErrorNumber(*path, FileUse::kWrite);
    RaiseOSError(number != 0 ? number : EIO, message);
  }
  py::list shots;
  for (const FitResult& r : run.rows) {
    py::dict values, sigmas;
    for (const FittedParameter& p : r.parameters) {
      values[py::str(p.free.name)] = p.value;
      sigmas[py::str(p.free.name)] = p.uncertainty;
    }
    shots.append(py::make_tuple(values, sigmas, r.rms, r.reached));
  }
  return py::make_tuple(run.report, run.summary, run.warnings, run.table, shots);
}

}  // namespace

}  // namespace micropinch

PYBIND11_MODULE(_core, m) {
  using namespace micropinch;
  m.doc() = "micropinch's runs, scans and fits; use the package micropinch";
  m.attr("__version__") = MICROPINCH_VERSION;

  py::class_<Setup>(m, "Setup",
                    "A parameter set by the menu's names and units, read from a setup file.")
      .def("__getitem__", &ValueOf, "name"_a,
           "The value in the menu's unit as the run's record gives it (t0 in us, the shortest "
           "decimal that stores the same t0); an int for im, mb1, mb2 and Out.")
      .def(
          "__setitem__",
          [](Setup& s, const std::string& name, const py::object& value) {
            const std::string setting = name + "=" + ValueText(value);
            Apply({setting}, s.params);
            s.settings.push_back(setting);
          },
          "name"_a, "value"_a,
          "Stores the value in the menu's unit as --set NAME=VALUE does (ksi2 also sets ksi1).")
      .def("__contains__",
           [](const Setup&, const std::string& name) { return FindParameterItem(name) != nullptr; })
      .def("__iter__", [](const Setup&) { return py::iter(py::cast(MenuNames())); })
      .def_static("names", &MenuNames, "The menu names, in menu order.")
      .def(
          "copy", [](const Setup& s) { return s; }, "An independent copy.")
      .def_property_readonly(
          "path", [](const Setup& s) { return s.path; }, "The setup file it was read from.")
      .def_property_readonly(
          "settings", [](const Setup& s) { return s.settings; },
          "The settings made by name since it was read, as --set NAME=VALUE texts.")
      .def(
          "save",
          [](const Setup& s, const py::object& path) {
            const std::string name = PathText(path, "path");
            std::string error;
            if (!SaveDefaults(name, s.params, &error)) RaiseFileError(name, FileUse::kWrite, error);
          },
          "path"_a,
          "Writes the setup file as the menu's save and fit --output write it (setup41.pz's "
          "format), its path a str or an os.PathLike. OSError when it cannot be written "
          "(FileNotFoundError for a missing folder, PermissionError, IsADirectoryError, ...).")
      .def("__repr__", [](const Setup& s) {
        std::string text = "<micropinch.Setup " + s.path;
        for (const std::string& setting : s.settings) text += " " + setting;
        return text + ">";
      });

  m.def("load_setup", &LoadSetupFile, "path"_a,
        "Reads a setup file (setup41.pz), its path a str or an os.PathLike. OSError when it "
        "cannot be read (FileNotFoundError, PermissionError, IsADirectoryError, ...); TypeError "
        "for a path of another type, ValueError for a NUL in it; a "
        "value no field can hold is set to zero with a warning, as the command line does.");
  m.def(
      "_csv_columns",
      [](const std::string& text) {
        CsvColumns table;
        std::string error;
        if (!table.Feed(text, &error)) Raise(PyExc_ValueError, error);
        return ColumnArrays(table);
      },
      "text"_a, "The columns of a CSV text of the program's, read back into numbers.");
  py::class_<ScriptRecord>(m, "_RunRecord", "What a run's record is made from.")
      .def("json", &ScriptRecordJson, "The record's JSON text, FILE.json's bytes.");
  m.def("_run", &RunTable, "setup"_a, "overrides"_a);
  m.def(
      "_run_columns",
      [] {
        std::vector<std::string> names;
        for (const CsvColumn& column : ResultsCsvColumns()) names.push_back(column.name);
        return names;
      },
      "The names of the run table's columns, the CSV's header.");
  m.def(
      "_plot_series",
      [] {
        std::vector<std::pair<std::string, std::string>> names;
        for (const PlotSeriesName& series : kPlotSeriesNames)
          names.emplace_back(series.name, series.plotName);
        return names;
      },
      "The plot series a run gives, (name, the plot's own name), in their order.");
  m.def("_scan", &ScanColumns, "setup"_a, "vary"_a, "jobs"_a, "overrides"_a);
  py::class_<ScanFigureSource, std::shared_ptr<ScanFigureSource>>(m, "_ScanFigure")
      .def("write", &WriteScanFigureOf, "path"_a, "value"_a, "title"_a, "columns"_a,
           "Draws the figure of the scan's column value into path as scan --plot does.");
  py::class_<FitFigureSource, std::shared_ptr<FitFigureSource>>(m, "_FitFigure")
      .def("write", &WriteFitFigure, "path"_a,
           "Draws the fit's figure into path (.png, .svg or .pdf) as --plot does.")
      .def("write_derived", &WriteDerivedFigure, "path"_a, "x"_a, "y"_a,
           "Draws the scatter of two derived quantities into path as --plot-derived does.");
  m.def("_fit", &FitTrace, "setup"_a, "arguments"_a, "times"_a, "currents"_a, "trace_units"_a,
        "overrides"_a);
  m.def("_fit_shots", &FitShotsTraces, "setup"_a, "arguments"_a, "overrides"_a);
  m.def("_path_text", &PathText, "path"_a, "what"_a,
        "The file name of a path argument; TypeError or ValueError naming it (what).");
  m.def("_value_text", &ValueText, "value"_a,
        "The text a value is given as on the command line, as run and scan make it.");
}
