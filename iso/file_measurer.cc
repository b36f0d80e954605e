#include "iso/file_measurer.h"

#include <new>
#include <utility>

#include "iso/source_files.h"
#include "platform/ahead_worker.h"

namespace ortolan {

namespace {

// Files measured ahead at most: bounds the memory; the layout takes them far faster than
// they are read.
constexpr size_t MEASURE_WINDOW = 1 << 16;

// A source file's size and date, read ahead of its turn.
struct MeasuredFile {
  bool measured = false;  // false: reading ahead ran out of memory, the file is read afresh
  bool readable = false;
  platform::FileStatus status{};
};

// Reads file `task`'s size and date, on either thread.
struct Measure {
  ImageNode* const* files;
  std::unique_ptr<SourceFiles> sources = std::make_unique<SourceFiles>();

  void operator()(size_t task, MeasuredFile& slot) {
    try {
      slot.readable = sources->status(*files[task], &slot.status);
      slot.measured = true;
    } catch (const std::bad_alloc&) {
      slot.measured = false;
    }
  }
};

// Helper threads that measure: each file is a system call, which is all its cost, and the
// layout has nothing else for them to do. With two, and the layout's own thread taking what
// they have not reached, the layout of 100,000 small files (bench's `many`) takes about
// 0.09 s where it took 0.13 s with one.
constexpr size_t MEASURE_HELPERS = 2;

std::vector<Measure> helper_measures(ImageNode* const* files) {
  std::vector<Measure> measures;
  for (size_t i = 0; i < MEASURE_HELPERS; ++i) measures.push_back(Measure{files});
  return measures;
}

}  // namespace

struct FileMeasurer::Ahead {
  platform::AheadWorker<MeasuredFile, Measure> worker;
};

FileMeasurer::FileMeasurer(std::vector<ImageNode*> files)
    : files_(std::move(files)),
      ahead_(new Ahead{{files_.size(), MEASURE_WINDOW, helper_measures(files_.data()),
                        Measure{files_.data()}}}) {}

FileMeasurer::~FileMeasurer() = default;

std::vector<ImageNode*> FileMeasurer::take_files() {
  ahead_.reset();  // the helpers read the list: they stop first
  return std::exchange(files_, {});
}

bool FileMeasurer::status(size_t task, platform::FileStatus* status) {
  const MeasuredFile& slot = ahead_->worker.take(task);
  const bool readable = slot.measured ? (*status = slot.status, slot.readable)
                                      : SourceFiles().status(*files_[task], status);
  ahead_->worker.release(task);
  return readable;
}

}  // namespace ortolan
