// Opening an archive with one of the engine's handlers: the open callback that finds the other
// volumes of a set, and the open itself.
#pragma once

#include <string>
#include <vector>

#include "archive/sevenzip/engine_library.h"
#include "archive/sevenzip/engine_object.h"
#include "platform/files.h"

namespace dorvane::sevenzip {

/// How far a handler may look for its signature (for archives after a stub).
inline constexpr uint64_t kMaxCheckStart = 1 << 20;

/// Answers the engine's questions while it opens an archive: the name of the volume opened
/// first, and the other volumes of its set, looked for in its directory by name (a cabinet
/// names the next one itself, so a name may come from the archive's data).
class OpenCallback final : public EngineObject<OpenCallback, IArchiveOpenCallback>,
                           public IArchiveOpenVolumeCallback,
                           public ICryptoGetTextPassword {
 public:
  OpenCallback(const EngineLibrary& engine, std::string directory, std::u16string first_name)
      : engine_(engine), directory_(std::move(directory)), first_name_(std::move(first_name)) {}
  static bool Offers(const Guid& iid) { return iid == IArchiveOpenCallback::kIid; }

  HRESULT DORVANE_COM QueryInterface(const Guid& iid, void** out) override;
  uint32_t DORVANE_COM AddRef() override { return EngineObject::AddRef(); }
  uint32_t DORVANE_COM Release() override { return EngineObject::Release(); }

  HRESULT DORVANE_COM SetTotal(const uint64_t*, const uint64_t*) override { return kOk; }
  HRESULT DORVANE_COM SetCompleted(const uint64_t*, const uint64_t*) override { return kOk; }
  HRESULT DORVANE_COM GetProperty(PROPID id, PropVariant* value) override;
  HRESULT DORVANE_COM GetStream(const wchar_t* name, IInStream** stream) override;
  // Offered only to learn that the archive's headers are encrypted: no password is given.
  HRESULT DORVANE_COM CryptoGetTextPassword(BSTR* password) override;

  /// The other volumes the engine opened, in the order it asked for them.
  const std::vector<std::string>& volumes() const { return volumes_; }
  const std::vector<FileIdentity>& identities() const { return identities_; }
  bool missing_volume() const { return missing_volume_; }
  /// The engine asked for a password to open the archive: its headers are encrypted.
  bool password_asked() const { return password_asked_; }

 private:
  std::optional<std::string> VolumePath(const std::u16string& name) const;

  const EngineLibrary& engine_;
  std::string directory_;  // with its separator
  std::u16string first_name_;
  std::vector<std::string> volumes_;
  std::vector<FileIdentity> identities_;  // of volumes_
  bool missing_volume_ = false;
  bool password_asked_ = false;
};

/// An open callback that finds the other volumes of a set beside set_path.
ComPtr<OpenCallback> NewOpenCallback(const EngineLibrary& engine, const std::string& set_path);

/// A handler of the class opened over the stream from its start, the other volumes of its set
/// looked for beside set_path (through callback when given); null when it does not open, with
/// the engine's answer in result when given. Raises the engine's error when it has no such
/// handler.
ComPtr<IInArchive> OpenHandler(const EngineLibrary& engine, const Guid& class_id, IInStream* stream,
                               const std::string& set_path, OpenCallback* callback = nullptr,
                               HRESULT* result = nullptr);

/// The archive's error flags, as the handler gives them after it opened (or extracted).
uint32_t ErrorFlagsOf(const EngineLibrary& engine, IInArchive* archive);
/// True when the handler found neither errors nor anything to warn of in the archive.
bool OpenedCleanly(const EngineLibrary& engine, IInArchive* archive);

}  // namespace dorvane::sevenzip
