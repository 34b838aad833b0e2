// micropinch._core: the program's runs for Python. A run goes through the batch run's own
// code (app/script_run.h) and a scan through the scan command's runner, and their tables
// come back as the CSV writers format them, read into numpy arrays: a column the CSV gains
// is a column here too, and every number is the double the command line writes. A fit
// is the fit command's: its options are read by the command's parser, the fit prepared,
// run, reported and written by the command's own functions (app/fit_command.h).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/fit_command.h"
#include "app/run_record.h"
#include "app/script_run.h"
#include "console/number_format.h"
#include "csv_columns.h"
#include "host/byte_sink.h"
#include "host/standard_streams.h"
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

// A file that could not be read, as Python's own file functions tell it: the OSError of
// the error number (FileNotFoundError, IsADirectoryError, PermissionError, ...) with
// errno, strerror and filename, its text the command line's line.
[[noreturn]] void RaiseFileError(int number, const std::string& line, const std::string& path) {
  const py::object name = py::reinterpret_steal<py::object>(
      PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<py::ssize_t>(path.size())));
  if (!name) throw py::error_already_set();
  const py::object error =
      py::module_::import("micropinch").attr("_file_error")(number, line, name);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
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

Setup LoadSetupFile(const std::string& path) {
  Setup setup;
  setup.path = path;
  // As the batch run reads it, with no --set settings.
  const SetupLoad load = LoadSetup(path, {}, setup.params);
  if (!load.ok && load.errorNumber != 0) RaiseFileError(load.errorNumber, load.error, path);
  if (!load.ok) Raise(PyExc_OSError, load.error);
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

py::dict PlotArrays(const PlotSeries& plots) {
  const std::pair<const char*, const std::vector<double> PlotSeries::*> series[] = {
      {"time", &PlotSeries::time},   {"Radius", &PlotSeries::Radius},
      {"Te", &PlotSeries::Te},       {"Ne", &PlotSeries::Ne},
      {"Ni", &PlotSeries::Ni},       {"Cur", &PlotSeries::Cur},
      {"Qcoul", &PlotSeries::Qcoul}, {"Qan", &PlotSeries::Qan},
      {"Qmag", &PlotSeries::Qmag},   {"Qoutf", &PlotSeries::Qoutf},
      {"Qrad", &PlotSeries::Qrad},   {"nedtInterval", &PlotSeries::nedtInterval},
      {"Ca", &PlotSeries::Ca},       {"beta", &PlotSeries::beta},
      {"tau", &PlotSeries::tau},
  };
  py::dict arrays;
  for (const auto& [name, member] : series) {
    // Samples are kept from index 1.
    arrays[name] = py::array_t<double>(plots.sampleCount, (plots.*member).data() + 1);
  }
  return arrays;
}

// The table, the record's JSON text and the plot samples of one run.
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
  CsvColumns table;
  std::string error;
  if (!table.Feed(run.table, &error)) Raise(PyExc_RuntimeError, "the run's table: " + error);
  return py::make_tuple(ColumnArrays(table), run.record, PlotArrays(run.plots));
}

// The scan's lines read into columns as they are written.
class ColumnsSink : public ByteSink {
 public:
  bool Open(std::string*) override { return true; }
  bool Write(std::string_view bytes, std::string* error) override {
    return columns.Feed(bytes, error);
  }
  bool Close(std::string*) override { return true; }
  std::string Name() const override { return "memory"; }
  CsvColumns columns;
};

py::dict ScanColumns(const Setup& setup, const py::dict& vary, const py::object& jobs,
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
  int threads = UsableProcessors();
  if (!jobs.is_none()) {
    threads = jobs.cast<int>();
    if (threads < 1 || threads > kMaxJobs)
      Raise(PyExc_ValueError, "jobs takes a whole number from 1 to " + std::to_string(kMaxJobs));
  }

  ColumnsSink sink;
  if (!sink.Write(ScanHeader(grid), &error)) Raise(PyExc_RuntimeError, error);
  const ScanPlan plan{base, grid, ScanShard{}, threads};
  // The scan runs without the interpreter's lock; the thread that writes the lines takes
  // it to look for a signal (Ctrl-C), which then ends the scan and is raised here.
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  ScanHooks hooks;
  hooks.interrupted = [&] {
    py::gil_scoped_acquire acquire;
    if (PyErr_CheckSignals() == 0) return false;
    PyErr_Fetch(&type, &value, &traceback);
    return true;
  };
  ScanResult result;
  {
    py::gil_scoped_release release;
    result = RunScanLines(plan, sink, hooks);
  }
  if (type) {
    PyErr_Restore(type, value, traceback);
    throw py::error_already_set();
  }
  if (result.end == ScanEnd::kNotWritten)
    Raise(PyExc_RuntimeError, "the scan's lines: " + result.error);
  return ColumnArrays(sink.columns);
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
                           const std::string& unitsText) {
  if (times.ndim() != 1 || currents.ndim() != 1)
    Raise(PyExc_ValueError, "the trace's times and currents are one-dimensional arrays");
  if (times.size() != currents.size())
    Raise(PyExc_ValueError, "the trace has " + std::to_string(times.size()) + " times and " +
                                std::to_string(currents.size()) + " currents");
  std::string error;
  TraceUnits units;
  if (!ParseTraceUnits(unitsText, &units, &error)) Raise(PyExc_ValueError, error);
  std::string text;
  const auto t = times.unchecked<1>();
  const auto c = currents.unchecked<1>();
  for (py::ssize_t i = 0; i < times.size(); ++i)
    text += Shortest(t(i)) + "," + Shortest(c(i)) + "\n";
  CurrentTrace trace;
  if (!ParseTrace(text, "the trace arrays", units, &trace, &error)) Raise(PyExc_ValueError, error);
  return trace;
}

// The fit the command line `micropinch fit SETUP ARGUMENTS` makes, of the setup with the
// overrides applied, and its files written as the command writes them. The trace is the
// file of --trace among the arguments, or the arrays when times is not None. Returns the
// report's JSON text, the summary, the warnings, the fitted setup and the window's
// points (times in s, measured and model current and residuals in A).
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
  const std::vector<std::string> settings = SettingTexts(overrides);
  cl.overrides = setup.settings;
  cl.overrides.insert(cl.overrides.end(), settings.begin(), settings.end());
  PinchParameters params = setup.params;
  Apply(settings, params);

  std::string error;
  CurrentTrace trace;
  if (arrays) {
    if (unitsText.is_none())
      Raise(PyExc_ValueError,
            "a trace given as arrays needs trace_units, TIME,CURRENT (for example \"us,kA\")");
    trace = TraceOfArrays(times.cast<py::array_t<double, py::array::forcecast>>(),
                          currents.cast<py::array_t<double, py::array::forcecast>>(),
                          unitsText.cast<std::string>());
  } else if (int number = 0; !ReadFitTrace(cl, &trace, &error, &number)) {
    if (number != 0) RaiseFileError(number, error, cl.tracePath);
    Raise(PyExc_ValueError, error);
  }
  FitOptions options;
  FitInputs inputs;
  if (!PrepareFit(cl, params, trace, &options, &inputs, &error)) Raise(PyExc_ValueError, error);

  // The fit runs without the interpreter's lock; the calling thread, which polls for an
  // interruption, takes it to look for a signal (Ctrl-C), which then ends the fit and is
  // raised here.
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  options.interrupted = [&] {
    py::gil_scoped_acquire acquire;
    if (PyErr_CheckSignals() == 0) return false;
    PyErr_Fetch(&type, &value, &traceback);
    return true;
  };
  FitResult result;
  {
    py::gil_scoped_release release;
    result = FitCurrentTrace(trace, options);
  }
  if (type) {
    PyErr_Restore(type, value, traceback);
    throw py::error_already_set();
  }
  if (!result.error.empty()) Raise(PyExc_ValueError, result.error);

  // The files all or none, as the command writes them: a signal (Ctrl-C) that came
  // while they were made ready stops them all and is raised here; once they take their
  // names the call returns as if it had not come.
  FitFilesWritten files;
  {
    py::gil_scoped_release release;
    files = WriteFitFiles(cl, inputs, result, [&] {
      py::gil_scoped_acquire acquire;
      if (PyErr_CheckSignals() == 0) return false;
      PyErr_Fetch(&type, &value, &traceback);
      return true;
    });
  }
  if (type) {
    PyErr_Restore(type, value, traceback);
    throw py::error_already_set();
  }
  if (!files.failures.empty()) {
    std::string message;
    for (const std::string& line : files.failures) message += (message.empty() ? "" : "\n") + line;
    Raise(PyExc_OSError, message);
  }

  // The fitted setup, and the settings that make it of the one given.
  Setup fitted{result.fitted, setup.path, cl.overrides};
  for (const FittedParameter& p : result.parameters)
    if (p.free.item) fitted.settings.push_back(p.free.name + "=" + Shortest(p.value));

  auto array = [](const std::vector<double>& v) {
    return py::array_t<double>(static_cast<py::ssize_t>(v.size()), v.data());
  };
  py::tuple answer = py::make_tuple(FitReportJson(inputs, result), FitSummaryText(inputs, result),
                                    FitWarnings(result), fitted, array(result.times),
                                    array(result.measuredCurrents), array(result.modelCurrents),
                                    array(result.residuals));
  // A Ctrl-C that came once the files took their names is too late to stop them: the
  // call returns as the command then ends with 0, so that KeyboardInterrupt out of it
  // always means that nothing was written. Other signals' handlers keep their say.
  if (PyErr_CheckSignals() != 0) {
    if (!PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) throw py::error_already_set();
    PyErr_Clear();
  }
  return answer;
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
          [](const Setup& s, const std::string& path) {
            std::string error;
            if (!SaveDefaults(path, s.params, &error)) Raise(PyExc_OSError, error);
          },
          "path"_a,
          "Writes the setup file as the menu's save and fit --output write it (setup41.pz's "
          "format). OSError when it cannot be written.")
      .def("__repr__", [](const Setup& s) {
        std::string text = "<micropinch.Setup " + s.path;
        for (const std::string& setting : s.settings) text += " " + setting;
        return text + ">";
      });

  m.def("load_setup", &LoadSetupFile, "path"_a,
        "Reads a setup file (setup41.pz). OSError when it cannot be read; a value no field can "
        "hold is set to zero with a warning, as the command line does.");
  m.def(
      "_csv_columns",
      [](const std::string& text) {
        CsvColumns table;
        std::string error;
        if (!table.Feed(text, &error)) Raise(PyExc_ValueError, error);
        return ColumnArrays(table);
      },
      "text"_a, "The columns of a CSV text as run and scan read their tables.");
  m.def("_run", &RunTable, "setup"_a, "overrides"_a);
  m.def("_scan", &ScanColumns, "setup"_a, "vary"_a, "jobs"_a, "overrides"_a);
  m.def("_fit", &FitTrace, "setup"_a, "arguments"_a, "times"_a, "currents"_a, "trace_units"_a,
        "overrides"_a);
  m.def("_value_text", &ValueText, "value"_a,
        "The text a value is given as on the command line, as run and scan make it.");
}
