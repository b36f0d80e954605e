#include "recorder/job_image.h"

#include "base/progress.h"
#include "iso/image_stream.h"
#include "platform/threads.h"
#include "recorder/transfer_ring.h"

namespace ortolan {

namespace {

class EngineOutput final : public ImageSink {
 public:
  explicit EngineOutput(const WriteJob& job) : job_(job) {}

  void begin(uint32_t sectors) override {
    if (job_.image_path != nullptr) return;
    platform::set_current_thread_priority(job_.data_supply_priority);
    report_event({EVENT_SECTOR, nullptr, sectors, 0, 0, 0});
  }
  bool put(const void* data, size_t length) override { return ring_put(data, length) == 0; }
  void finish() override { signal_producer_finished(); }

 private:
  const WriteJob& job_;
};

}  // namespace

int32_t produce_job_image(WriteJob job) {
  EngineOutput output(job);
  return produce_image(job.image(), output);
}

}  // namespace ortolan
