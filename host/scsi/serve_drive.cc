#include "host/scsi/serve_drive.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "api/aspi.h"
#include "host/scsi/aspi_entry_points.h"
#include "host/scsi/command_ring.h"
#include "platform/events.h"
#include "platform/library.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr uint8_t kCdDvdDevice = 0x05;
constexpr uint8_t kCheckCondition = 0x02;
constexpr const char* kConfigfsTarget = "/sys/kernel/config/target";
// The size the target core is told; the recorder itself answers READ CAPACITY.
constexpr uint64_t kAnnouncedBytes = uint64_t{359849} * 2048;

std::string reason(int error) { return std::strerror(error); }

// Operation codes whose data goes to the device; every other command with a buffer reads.
bool sends_data(uint8_t operation_code) {
  static const std::set<uint8_t> out = {
      0x04,  // FORMAT UNIT
      0x0A,  // WRITE(6)
      0x15,  // MODE SELECT(6)
      0x1D,  // SEND DIAGNOSTIC
      0x2A,  // WRITE(10)
      0x2E,  // WRITE AND VERIFY(10)
      0x3B,  // WRITE BUFFER
      0x4C,  // LOG SELECT
      0x54,  // SEND OPC INFORMATION
      0x55,  // MODE SELECT(10)
      0x5D,  // SEND CUE SHEET
      0x8A,  // WRITE(16)
      0xA2,  // SEND EVENT
      0xA3,  // SEND KEY
      0xAA,  // WRITE(12)
      0xB6,  // SET STREAMING
      0xBF,  // SEND DISC STRUCTURE
  };
  return out.count(operation_code) != 0;
}

// Fixed-format sense with key, ASC and ASCQ.
std::vector<uint8_t> fixed_sense(uint8_t key, uint8_t asc, uint8_t ascq) {
  std::vector<uint8_t> sense(18, 0);
  sense[0] = 0x70;
  sense[2] = key;
  sense[7] = 10;
  sense[12] = asc;
  sense[13] = ascq;
  return sense;
}

// The SCSI layer through its two entry points.
class AspiLayer {
 public:
  bool load(const std::string& path, std::string* error) { return aspi_.load(path, error); }

  struct Drive {
    uint8_t adapter, target;
    std::string product;
  };

  // The CD/DVD devices in adapter and target order.
  std::vector<Drive> cd_drives() const {
    std::vector<Drive> drives;
    const uint32_t info = aspi_.support_info();
    if (static_cast<uint8_t>(info >> 8) != ASPI_STATUS_DONE) return drives;
    const platform::EventHandle event = platform::event_create(true, false);
    for (int adapter = 0; adapter < static_cast<uint8_t>(info); ++adapter) {
      AspiAdapterInquiry inquiry{};
      inquiry.command = ASPI_CMD_ADAPTER_INQUIRY;
      inquiry.adapter = static_cast<uint8_t>(adapter);
      aspi_.send(&inquiry);
      const int targets = inquiry.status == ASPI_STATUS_DONE ? inquiry.adapter_unique[3] : 0;
      for (int target = 0; target < targets; ++target) {
        const uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
        std::vector<uint8_t> data(36, 0);
        const Drive drive{static_cast<uint8_t>(adapter), static_cast<uint8_t>(target), {}};
        const ScsiAnswer answer = execute(drive, event, cdb, sizeof cdb, &data);
        if (answer.status == 0 && data[0] == kCdDvdDevice) {
          std::string product(data.begin() + 8, data.begin() + 32);
          while (!product.empty() && product.back() == ' ') product.pop_back();
          drives.push_back({drive.adapter, drive.target, product});
        }
      }
    }
    platform::event_close(event);
    return drives;
  }

  // Carries out one command on `drive`; `refusal` (when not null) receives a description
  // of a request the layer refused before the drive saw it.
  ScsiAnswer execute(const Drive& drive, platform::EventHandle event, const uint8_t* cdb, size_t cdb_length,
                     std::vector<uint8_t>* data, std::string* refusal = nullptr) const {
    AspiExecuteScsi request{};
    request.command = ASPI_CMD_EXECUTE_SCSI;
    request.adapter = drive.adapter;
    request.target = drive.target;
    const uint8_t direction = data->empty() ? 0 : sends_data(cdb[0]) ? ASPI_FLAG_DATA_OUT : ASPI_FLAG_DATA_IN;
    request.flags = static_cast<uint8_t>(direction | ASPI_FLAG_EVENT_NOTIFY);
    request.data_length = static_cast<uint32_t>(data->size());
    request.data = data->empty() ? nullptr : data->data();
    request.sense_length = ASPI_SENSE_AREA_SIZE;
    request.cdb_length = static_cast<uint8_t>(cdb_length);
    std::memcpy(request.cdb, cdb, cdb_length);
    request.completion_event = event;
    platform::event_reset(event);
    aspi_.send(&request);
    platform::event_wait(event, platform::WAIT_FOREVER);
    const uint8_t status = __atomic_load_n(&request.status, __ATOMIC_ACQUIRE);
    if (status == ASPI_STATUS_DONE) return {};
    if (request.target_status != 0) {
      const size_t length = std::min<size_t>(ASPI_SENSE_AREA_SIZE, size_t{8} + request.sense_area[7]);
      return {request.target_status,
              std::vector<uint8_t>(request.sense_area, request.sense_area + length)};
    }
    if (refusal != nullptr) {
      char text[96];
      std::snprintf(text, sizeof text, "status %02X, adapter status %02X, %zu bytes %s", status,
                    request.adapter_status, data->size(),
                    direction == ASPI_FLAG_DATA_OUT ? "out" : direction ? "in" : "");
      *refusal = text;
    }
    // The layer refused the request before the drive acted: most often a buffer that
    // does not fit what the command moves.
    return {kCheckCondition, fixed_sense(0x05, 0x24, 0x00)};
  }

 private:
  AspiEntryPoints aspi_;
};

bool write_file(const std::string& path, const std::string& text, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    *error = path + ": " + reason(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

std::string read_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// What the configfs tree holds for one served drive, removed in reverse order.
class Cleanup {
 public:
  void directory(const std::string& path) { steps_.push_back({path, true}); }
  void link(const std::string& path) { steps_.push_back({path, false}); }
  // Removes what was made, newest first; says what could not be removed.
  void run(std::ostream& err) {
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
      const int result = step->directory ? ::rmdir(step->path.c_str()) : ::unlink(step->path.c_str());
      if (result != 0) err << "serve-drive: cannot remove " << step->path << ": " << reason(errno) << "\n";
    }
    steps_.clear();
  }

 private:
  struct Step {
    std::string path;
    bool directory;
  };
  std::vector<Step> steps_;
};

bool make_directory(const std::string& path, Cleanup* cleanup, std::string* error) {
  if (::mkdir(path.c_str(), 0755) != 0) {
    *error = "cannot make " + path + ": " + reason(errno);
    return false;
  }
  cleanup->directory(path);
  return true;
}

// One recorder served: its TCM-User device, its uio mapping and the thread serving it.
class ServedDrive {
 public:
  ServedDrive(const AspiLayer& layer, AspiLayer::Drive drive, int index, std::ostream& err)
      : layer_(layer), drive_(std::move(drive)), index_(index), err_(err) {}

  ~ServedDrive() {
    stop();
    if (shared_ != nullptr) ::munmap(shared_, shared_size_);
    if (uio_ >= 0) ::close(uio_);
    if (stop_event_ >= 0) ::close(stop_event_);
    if (event_ != platform::NO_EVENT) platform::event_close(event_);
  }

  // Makes the backstore under HBA `hba` and starts serving its ring.
  bool start_backstore(const std::string& hba, int hba_id, Cleanup* cleanup, std::string* error) {
    name_ = "ortolan" + std::to_string(index_);
    device_dir_ = hba + "/" + name_;
    if (!make_directory(device_dir_, cleanup, error)) return false;
    const std::string config = "dev_config=ortolan/" + name_ + ",dev_size=" + std::to_string(kAnnouncedBytes) +
                               ",hw_block_size=2048";
    if (!write_file(device_dir_ + "/control", config, error)) return false;
    if (!write_file(device_dir_ + "/enable", "1", error)) return false;
    if (!open_uio(hba_id, error)) return false;
    event_ = platform::event_create(false, false);
    stop_event_ = ::eventfd(0, EFD_CLOEXEC);
    if (event_ == platform::NO_EVENT || stop_event_ < 0) {
      *error = "cannot create an event";
      return false;
    }
    thread_ = std::thread([this] { serve(); });
    return true;
  }

  // Puts the backstore behind a loopback port of its own; the kernel then scans it.
  bool start_port(const std::string& wwn, const std::string& initiator, Cleanup* cleanup, std::string* error) {
    const std::string port = std::string(kConfigfsTarget) + "/loopback/" + wwn;
    tpg_dir_ = port + "/tpgt_1";
    const std::string lun = tpg_dir_ + "/lun/lun_0";
    if (!make_directory(port, cleanup, error) || !make_directory(tpg_dir_, cleanup, error)) return false;
    if (!write_file(tpg_dir_ + "/nexus", initiator, error)) return false;
    if (!make_directory(lun, cleanup, error)) return false;
    const std::string link = lun + "/" + name_;
    if (::symlink(device_dir_.c_str(), link.c_str()) != 0) {
      *error = "cannot link " + device_dir_ + " into " + lun + ": " + reason(errno);
      return false;
    }
    cleanup->link(link);
    return true;
  }

  // Waits for the kernel's sr and sg nodes of the served device; "" for one that did not
  // appear within the time given.
  std::pair<std::string, std::string> device_nodes() const {
    // tpgt_1/address is HOST:0:TPGT; the device is HOST:0:TPGT:0.
    const std::string address = read_line(tpg_dir_ + "/address");
    const fs::path device = "/sys/bus/scsi/devices/" + address + ":0";
    std::string sr, sg;
    for (int attempt = 0; attempt < 100 && (sr.empty() || sg.empty()); ++attempt) {
      std::error_code ignored;
      for (const char* kind : {"block", "scsi_generic"}) {
        for (const auto& entry : fs::directory_iterator(device / kind, ignored)) {
          const std::string node = "/dev/" + entry.path().filename().string();
          if (::access(node.c_str(), F_OK) != 0) continue;
          (std::string(kind) == "block" ? sr : sg) = node;
        }
      }
      if (sr.empty() || sg.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {sr, sg};
  }

  const AspiLayer::Drive& drive() const { return drive_; }

  void stop() {
    if (!thread_.joinable()) return;
    const uint64_t one = 1;
    if (::write(stop_event_, &one, sizeof one) < 0) {}
    thread_.join();
  }

 private:
  bool open_uio(int hba_id, std::string* error) {
    const std::string prefix = "tcm-user/" + std::to_string(hba_id) + "/" + name_ + "/";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/sys/class/uio", ignored)) {
      if (read_line(entry.path().string() + "/name").rfind(prefix, 0) != 0) continue;
      const std::string uio = entry.path().filename().string();
      shared_size_ = std::strtoull(read_line(entry.path().string() + "/maps/map0/size").c_str(), nullptr, 0);
      const std::string node = "/dev/" + uio;
      uio_ = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
      if (uio_ < 0) {
        *error = node + ": " + reason(errno);
        return false;
      }
      shared_ = ::mmap(nullptr, shared_size_, PROT_READ | PROT_WRITE, MAP_SHARED, uio_, 0);
      if (shared_ == MAP_FAILED) {
        shared_ = nullptr;
        *error = node + ": cannot map its ring: " + reason(errno);
        return false;
      }
      if (!CommandRing(shared_, shared_size_).valid()) {
        *error = node + ": its command ring is not one this program knows";
        return false;
      }
      return true;
    }
    *error = "no uio device of the backstore " + device_dir_ + " appeared (is target_core_user loaded?)";
    return false;
  }

  void serve() {
    CommandRing ring(shared_, shared_size_);
    std::set<std::string> reported;
    const ScsiHandler handler = [&](const uint8_t* cdb, size_t length, std::vector<uint8_t>* data) {
      std::string refusal;
      ScsiAnswer answer = layer_.execute(drive_, event_, cdb, length, data, &refusal);
      if (!refusal.empty() && reported.insert(refusal + std::to_string(cdb[0])).second) {
        char opcode[3];
        std::snprintf(opcode, sizeof opcode, "%02X", cdb[0]);
        std::lock_guard<std::mutex> lock(err_mutex());
        err_ << "serve-drive: recorder " << index_ << ": command " << opcode << " refused by the SCSI layer ("
             << refusal << ")\n";
      }
      return answer;
    };
    pollfd fds[2] = {{uio_, POLLIN, 0}, {stop_event_, POLLIN, 0}};
    for (;;) {
      // Commands may be waiting before the first interrupt is read.
      if (ring.serve_pending(handler) > 0) {
        const uint32_t kick = 0;
        if (::write(uio_, &kick, sizeof kick) < 0) {}
      }
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
      if (fds[0].revents & POLLIN) {
        uint32_t count;
        if (::read(uio_, &count, sizeof count) < 0) {}
      }
    }
  }

  static std::mutex& err_mutex() {
    static std::mutex mutex;
    return mutex;
  }

  const AspiLayer& layer_;
  AspiLayer::Drive drive_;
  int index_;
  std::ostream& err_;
  std::string name_, device_dir_, tpg_dir_;
  int uio_ = -1;
  int stop_event_ = -1;
  platform::EventHandle event_ = platform::NO_EVENT;
  void* shared_ = nullptr;
  size_t shared_size_ = 0;
  std::thread thread_;
};

}  // namespace

std::vector<std::string> serve_drive_obstacles(const std::string& sys_root, bool root) {
  std::vector<std::string> obstacles;
  if (!root) obstacles.push_back("needs root (it writes to configfs and serves /dev/uioN)");
  std::error_code ignored;
  for (const char* module : {"target_core_mod", "target_core_user", "tcm_loop"}) {
    if (!fs::is_directory(sys_root + "/module/" + module, ignored)) {
      obstacles.push_back(std::string("the kernel module ") + module + " is not loaded (modprobe " + module + ")");
    }
  }
  const std::string configfs = sys_root + "/kernel/config";
  if (fs::is_directory(sys_root + "/module/target_core_mod", ignored) &&
      !fs::is_directory(configfs + "/target", ignored)) {
    obstacles.push_back("configfs is not mounted at " + configfs + " (mount -t configfs none " + configfs + ")");
  }
  return obstacles;
}

int run_serve_drive(std::ostream& out, std::ostream& err, const std::string& aspi_library_path) {
  const std::vector<std::string> obstacles = serve_drive_obstacles("/sys", ::geteuid() == 0);
  for (const std::string& obstacle : obstacles) err << "serve-drive: " << obstacle << "\n";
  if (!obstacles.empty()) return 1;

  AspiLayer layer;
  std::string error;
  if (!layer.load(aspi_library_path, &error)) {
    err << "serve-drive: " << error << "\n";
    return 1;
  }
  const std::vector<AspiLayer::Drive> drives = layer.cd_drives();
  if (drives.empty()) {
    err << "serve-drive: the SCSI layer has no CD recorder to serve (name them in ORTOLAN_DRIVES, e.g. "
           "ORTOLAN_DRIVES=virtual:cdr:/tmp/disc)\n";
    return 1;
  }

  // The signals that end serving are taken by this thread alone, also while the threads
  // that serve the rings run.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, signal);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &stop_signals, &previous);

  const int id = static_cast<int>(::getpid());
  const std::string hba = std::string(kConfigfsTarget) + "/core/user_" + std::to_string(id);
  Cleanup backstores, ports;
  std::vector<std::unique_ptr<ServedDrive>> served;
  bool ready = make_directory(hba, &backstores, &error);
  // The fabric's folder appears when it is first made; whoever made it may remove it.
  const std::string fabric = std::string(kConfigfsTarget) + "/loopback";
  std::error_code ignored;
  if (ready && !fs::is_directory(fabric, ignored)) ready = make_directory(fabric, &ports, &error);
  for (size_t i = 0; ready && i < drives.size(); ++i) {
    served.push_back(std::make_unique<ServedDrive>(layer, drives[i], static_cast<int>(i), err));
    char wwn[48], initiator[48];
    std::snprintf(wwn, sizeof wwn, "naa.5001405%05x%04zx", id & 0xFFFFF, i);
    std::snprintf(initiator, sizeof initiator, "naa.5001406%05x%04zx", id & 0xFFFFF, i);
    ready = served.back()->start_backstore(hba, id, &backstores, &error) &&
            served.back()->start_port(wwn, initiator, &ports, &error);
  }
  int result = 0;
  if (!ready) {
    err << "serve-drive: " << error << "\n";
    result = 1;
  } else {
    for (size_t i = 0; i < served.size(); ++i) {
      const auto [sr, sg] = served[i]->device_nodes();
      out << "recorder " << i << " (" << served[i]->drive().product << "): " << (sr.empty() ? "no sr node" : sr)
          << " " << (sg.empty() ? "no sg node" : sg) << "\n";
      if (sr.empty() || sg.empty()) {
        err << "serve-drive: recorder " << i << " has no "
            << (sr.empty() ? "/dev/srN (is sr_mod loaded?)" : "/dev/sgN (is sg loaded?)") << "\n";
      }
    }
    out << "serving; stop with Ctrl+C or SIGTERM" << std::endl;
    int signal = 0;
    sigwait(&stop_signals, &signal);
  }
  // The ports go first, while the rings are still served: the kernel may send commands
  // to a device it is removing. The backstores go once nothing maps their rings.
  ports.run(err);
  served.clear();
  backstores.run(err);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (result == 0) out << "stopped; the devices are removed" << std::endl;
  return result;
}

}  // namespace host
