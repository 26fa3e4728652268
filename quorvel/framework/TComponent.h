#pragma once
// Named components with an owner. An owner destroys its components newest first and tells
// the remaining ones through Notification; every insert and remove is announced likewise.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

enum class TOperation { opInsert, opRemove };

enum TComponentStateFlag : unsigned {
  csLoading = 1u << 0,
  csReading = 1u << 1,
  csWriting = 1u << 2,
  csDestroying = 1u << 3,
  csDesigning = 1u << 4,
};

class TComponent {
 public:
  // Joins the owner's components without announcing it: siblings would see a half-built
  // object. A class whose arrival others react to calls AnnounceInsert() at the end of its
  // constructor; InsertComponent on a finished component announces at once.
  explicit TComponent(TComponent* owner = nullptr);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TComponent* Owner() const { return owner_; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(index); }
  TComponent* FindComponent(std::string_view name) const;
  // Takes ownership; announces opInsert to this owner's components.
  void InsertComponent(TComponent* component);
  // Gives ownership up (the caller now owns it); announces opRemove first.
  void RemoveComponent(TComponent* component);

  unsigned ComponentState() const { return state_; }
  bool Loading() const { return state_ & csLoading; }
  bool Destroying() const { return state_ & csDestroying; }
  // Configuration happens between BeginLoading and Loaded (stored-form reading).
  void BeginLoading() { state_ |= csLoading | csReading; }
  // A component placed on a form in a designer.
  void SetDesigning(bool on) { state_ = on ? state_ | csDesigning : state_ & ~csDesigning; }
  virtual void Loaded();

  // Asks for opRemove when `component` (which need not be owned by the same owner) goes.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // Token that expires when this component is destroyed (for references that may outlive it).
  std::weak_ptr<TComponent*> Token() const { return self_; }

 protected:
  // Tells the owner's components (opInsert) that this one has arrived.
  void AnnounceInsert();
  // Default: forwards the notification to every owned component.
  virtual void Notification(TComponent* component, TOperation operation);
  void SetDestroying();

 private:
  friend class TComponentAccess;
  std::string name_;
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  unsigned state_ = 0;
  std::shared_ptr<TComponent*> self_;
};

// A reference to a component that reads null once the component is gone.
template <class T>
class TComponentRef {
 public:
  TComponentRef() = default;
  TComponentRef(T* component) { Reset(component); }  // NOLINT: implicit by design
  void Reset(T* component = nullptr) {
    token_ = component ? component->Token() : std::weak_ptr<TComponent*>();
  }
  T* Get() const {
    auto alive = token_.lock();
    return alive && *alive ? static_cast<T*>(*alive) : nullptr;
  }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  std::weak_ptr<TComponent*> token_;
};

}  // namespace quorvel
