// Calls through the stubs of the lazily loaded libraries (cmake/LazyLibrary.cmake): integer,
// pointer, double, stack and varargs arguments reach the real functions whole, on a function's
// first call (through the resolver) as on the later ones, and the libraries are not loaded
// before a call needs them. glib's headers come before any other: Qt's "signals" macro clashes
// with them, which is why this file is compiled alone.
#include <libgcab.h>
#include <shapefil.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shared/lazy/LazyLibrary.h"

namespace {

namespace fs = std::filesystem;

class LazyScratchDir {
 public:
  LazyScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "tl-lazy-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~LazyScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string LazyZipMember(zip_t* archive, const char* name) {
  zip_file_t* file = zip_fopen(archive, name, 0);
  if (!file) return "(no member " + std::string(name) + ")";
  std::string text;
  std::array<char, 4096> buffer{};
  zip_int64_t got = 0;
  while ((got = zip_fread(file, buffer.data(), buffer.size())) > 0) text.append(buffer.data(), static_cast<std::size_t>(got));
  zip_fclose(file);
  return text;
}

// A GObject class with a double and an integer property, set and read through gobject's varargs
// calls (the doubles travel in the vector registers, their count in %al).
struct LazyPoint {
  GObject parent;
  double value;
  int count;
};

void LazyPointSet(GObject* object, guint id, const GValue* value, GParamSpec*) {
  auto* point = reinterpret_cast<LazyPoint*>(object);
  if (id == 1) point->value = g_value_get_double(value);
  if (id == 2) point->count = g_value_get_int(value);
}

void LazyPointGet(GObject* object, guint id, GValue* value, GParamSpec*) {
  auto* point = reinterpret_cast<LazyPoint*>(object);
  if (id == 1) g_value_set_double(value, point->value);
  if (id == 2) g_value_set_int(value, point->count);
}

void LazyPointClassInit(gpointer klass, gpointer) {
  auto* object_class = static_cast<GObjectClass*>(klass);
  object_class->set_property = LazyPointSet;
  object_class->get_property = LazyPointGet;
  g_object_class_install_property(object_class, 1,
                                  g_param_spec_double("value", nullptr, nullptr, -1e9, 1e9, 0, G_PARAM_READWRITE));
  g_object_class_install_property(object_class, 2,
                                  g_param_spec_int("count", nullptr, nullptr, -1000, 1000, 0, G_PARAM_READWRITE));
}

GType LazyPointType() {
  static const GType type = g_type_register_static_simple(G_TYPE_OBJECT, "TlLazyPoint", sizeof(GObjectClass),
                                                          LazyPointClassInit, sizeof(LazyPoint), nullptr,
                                                          static_cast<GTypeFlags>(0));
  return type;
}

std::string LazyFormat(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The first call of `function` through a library of one slot.
void LazyResolveAlone(const char* soname, const char* function) {
  const char* const names[] = {function};
  void* slots[] = {nullptr};
  tl::lazy::Library library{soname, names, slots, 1};
  library.resolve(&slots[0]);
}

}  // namespace

// Each call twice: the first goes through the resolver entry (unless another test called the
// function already), the second straight to the library; both must give the same.
TEST(LazyLibrary, CallsPassArgumentsAndResultsWhole) {
  struct Case {
    const char* call;
    std::function<std::string()> run;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"int64 in, double out", [] { return LazyFormat(lxw_unixtime_to_excel_date(946684800 + 43200)); }, "36526.5"},
      {"struct pointer in, double out",
       [] {
         lxw_datetime when = {2024, 2, 29, 18, 0, 0.0};
         return LazyFormat(lxw_datetime_to_excel_datetime(&when));
       },
       "45351.75"},
      {"two ints in, string out",
       [] {
         char cell[LXW_MAX_CELL_RANGE_LENGTH];
         lxw_rowcol_to_range(cell, 2, 0, 9, 27);
         return std::string(cell);
       },
       "A3:AB10"},
      {"varargs of ints (gobject)",
       [] {
         GObject* folder = static_cast<GObject*>(g_object_new(GCAB_TYPE_FOLDER, "comptype", GCAB_COMPRESSION_MSZIP, nullptr));
         gint comptype = -1;
         g_object_get(folder, "comptype", &comptype, nullptr);
         const std::string text = std::to_string(gcab_folder_get_comptype(GCAB_FOLDER(folder))) + " " + std::to_string(comptype);
         g_object_unref(folder);
         return text;
       },
       "1 1"},
      {"varargs of doubles and ints (gobject)",
       [] {
         GObject* point = static_cast<GObject*>(g_object_new(LazyPointType(), "value", 2.25, "count", 7, nullptr));
         g_object_set(point, "count", -3, "value", -0.5, nullptr);
         double value = 0;
         int count = 0;
         g_object_get(point, "value", &value, "count", &count, nullptr);
         g_object_unref(point);
         return LazyFormat(value) + " " + std::to_string(count);
       },
       "-0.5 -3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(c.run(), c.expected);
    EXPECT_EQ(c.run(), c.expected);
  }
}

// A workbook written through libxlsxwriter's stubs (a double in a vector register, a seventh
// argument on the stack) and read back through libzip's.
TEST(LazyLibrary, WorkbookWrittenAndReadBackThroughTheStubs) {
  LazyScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = (dir.path() / "lazy.xlsx").string();
  lxw_workbook* workbook = workbook_new(path.c_str());
  ASSERT_NE(workbook, nullptr);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Lazy");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(worksheet_write_number(sheet, 0, 0, 2.5, nullptr), LXW_NO_ERROR);
  EXPECT_EQ(worksheet_write_number(sheet, 0, 1, -1234567.125, nullptr), LXW_NO_ERROR);
  EXPECT_EQ(worksheet_write_string(sheet, 1, 0, "through the stub", nullptr), LXW_NO_ERROR);
  EXPECT_EQ(worksheet_merge_range(sheet, 2, 0, 2, 3, "merged", nullptr), LXW_NO_ERROR);
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);

  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr) << "zip error " << error;
  EXPECT_GT(zip_get_num_entries(archive, 0), 5);
  EXPECT_GE(zip_name_locate(archive, "xl/workbook.xml", 0), 0);
  const std::string sheetXml = LazyZipMember(archive, "xl/worksheets/sheet1.xml");
  const std::string strings = LazyZipMember(archive, "xl/sharedStrings.xml");
  zip_close(archive);
  EXPECT_NE(sheetXml.find("<v>2.5</v>"), std::string::npos) << sheetXml;
  EXPECT_NE(sheetXml.find("<v>-1234567.125</v>"), std::string::npos) << sheetXml;
  EXPECT_NE(sheetXml.find("<mergeCell ref=\"A3:D3\"/>"), std::string::npos) << sheetXml;
  EXPECT_NE(strings.find("through the stub"), std::string::npos) << strings;
  EXPECT_NE(strings.find("merged"), std::string::npos) << strings;
}

// Threads that make the first call of one function at once all reach it (the library is opened
// once; the slot is stored by whichever thread comes last, with the same address).
TEST(LazyLibrary, FirstCallsFromManyThreadsAtOnce) {
  std::vector<std::string> names(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < names.size(); ++i)
    threads.emplace_back([&names, i] { names[i] = SHPTypeName(i % 2 ? SHPT_POLYGON : SHPT_POINT); });
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], i % 2 ? "Polygon" : "Point") << i;
}

// In a fresh process, no library is mapped before a call through its stub, and each is after it.
TEST(LazyLibrary, LibrariesAreLoadedAtTheirFirstCallOnly) {
  if (!TL_LAZY_STUBS) GTEST_SKIP() << "built with TL_LAZY_LIBS=OFF: the libraries are linked as they are";
  FILE* probe = popen(TL_LAZY_PROBE, "r");
  ASSERT_NE(probe, nullptr);
  std::string output;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), probe)) output += buffer.data();
  EXPECT_EQ(pclose(probe), 0);
  EXPECT_EQ(output,
            "libzip 0 1\n"
            "libxlsxwriter 0 1\n"
            "libshp 0 1\n"
            "libodbc 0 1\n"
            "libgcab-1.0 0 1\n"
            "libgio-2.0 0 1\n"
            "libgobject-2.0 0 1\n");
}

// A library or function the installation lacks stops the program with its name on the error
// stream, never a call into nothing.
TEST(LazyLibrary, MissingLibraryOrFunctionAbortsWithItsName) {
  struct Case {
    const char* soname;
    const char* function;
    const char* message;
  };
  const Case cases[] = {
      {"libtl-lazy-missing.so.0", "zip_open", "The library libtl-lazy-missing.so.0 cannot be loaded: .*libtl-lazy-missing"},
      {"libc.so.6", "tl_lazy_no_such_function", "The library libc.so.6 cannot be loaded: .*tl_lazy_no_such_function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soname);
    EXPECT_DEATH(LazyResolveAlone(c.soname, c.function), c.message);
  }
}
