#include "archive/sevenzip/engine_open.h"

#include <algorithm>

#include "archive/sevenzip/engine_streams.h"
#include "platform/path_parts.h"
#include "platform/text.h"

namespace dorvane::sevenzip {

HRESULT DORVANE_COM OpenCallback::QueryInterface(const Guid& iid, void** out) {
  if (out != nullptr && iid == IArchiveOpenVolumeCallback::kIid) {
    *out = static_cast<IArchiveOpenVolumeCallback*>(this);
    AddRef();
    return kOk;
  }
  if (out != nullptr && iid == ICryptoGetTextPassword::kIid) {
    *out = static_cast<ICryptoGetTextPassword*>(this);
    AddRef();
    return kOk;
  }
  return EngineObject::QueryInterface(iid, out);
}

HRESULT DORVANE_COM OpenCallback::CryptoGetTextPassword(BSTR* password) {
  if (password != nullptr) *password = nullptr;
  password_asked_ = true;
  return kAbort;
}

HRESULT DORVANE_COM OpenCallback::GetProperty(PROPID id, PropVariant* value) {
  return Guarded([&] {
    if (value == nullptr) return kInvalidArgument;
    if (id == kpidName) {
      value->vt = kVtBstr;
      value->bstr = engine_.AllocString(first_name_);
    }
    return kOk;
  });
}

HRESULT DORVANE_COM OpenCallback::GetStream(const wchar_t* name, IInStream** stream) {
  return Guarded([&] {
    if (stream == nullptr || name == nullptr) return kInvalidArgument;
    *stream = nullptr;
    const std::optional<std::string> path = VolumePath(FromEngineText(name));
    if (!path) return kFalse;
    // Only a plain file: a name may come from the archive, and a pipe would block.
    File file = IsPlainFile(*path) ? File::OpenForReading(*path) : File();
    if (!file) {
      missing_volume_ = true;
      return kFalse;  // the engine's answer for a volume that is not there
    }
    if (std::find(volumes_.begin(), volumes_.end(), *path) == volumes_.end()) {
      const std::optional<FileIdentity> identity = file.Identity();
      if (!identity) return kFalse;
      volumes_.push_back(*path);
      identities_.push_back(*identity);
    }
    *stream = new InFileStream(std::move(file));
    return kOk;
  });
}

std::optional<std::string> OpenCallback::VolumePath(const std::u16string& name) const {
  if (name.empty() || name == u"." || name == u".." || name == first_name_ ||
      name.find_first_of(u"/\\:") != std::u16string::npos) {
    return std::nullopt;
  }
  // A name the code page cannot hold exactly would name another file.
  const std::optional<std::string> converted = ToAnsiExact(name);
  if (!converted || converted->find_first_of("/\\:") != std::string::npos) return std::nullopt;
  return directory_ + *converted;
}

ComPtr<OpenCallback> NewOpenCallback(const EngineLibrary& engine, const std::string& set_path) {
  const size_t name_start = LastPartStart(std::string_view(set_path), IsSeparator<char>);
  return ComPtr<OpenCallback>(new OpenCallback(engine, set_path.substr(0, name_start),
                                               FromAnsi(set_path.substr(name_start))));
}

ComPtr<IInArchive> OpenHandler(const EngineLibrary& engine, const Guid& class_id, IInStream* stream,
                               const std::string& set_path, OpenCallback* callback,
                               HRESULT* result) {
  ComPtr<IInArchive> archive(
      static_cast<IInArchive*>(engine.CreateObject(class_id, IInArchive::kIid)));
  ComPtr<OpenCallback> own;
  if (callback == nullptr) {
    own = NewOpenCallback(engine, set_path);
    callback = own.get();
  }
  HRESULT opened = stream->Seek(0, 0, nullptr);
  if (opened == kOk) opened = archive->Open(stream, &kMaxCheckStart, callback);
  if (result != nullptr) *result = opened;
  if (opened != kOk) {
    archive->Close();
    return ComPtr<IInArchive>();
  }
  return archive;
}

namespace {

/// The archive's flags of that property; 0 where the handler gives none.
uint32_t FlagsOf(const EngineLibrary& engine, IInArchive* archive, PROPID id) {
  ScopedVariant flags(engine);
  if (archive->GetArchiveProperty(id, flags.get()) != kOk || flags->vt != kVtUi4) return 0;
  return flags->ui4;
}

}  // namespace

uint32_t ErrorFlagsOf(const EngineLibrary& engine, IInArchive* archive) {
  return FlagsOf(engine, archive, kpidErrorFlags);
}

bool OpenedCleanly(const EngineLibrary& engine, IInArchive* archive) {
  return FlagsOf(engine, archive, kpidErrorFlags) == 0 &&
         FlagsOf(engine, archive, kpidWarningFlags) == 0;
}

}  // namespace dorvane::sevenzip
