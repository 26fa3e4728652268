/*
 * Keeps an ownership tree of components, two-way free-notification links, and a token that expires
 * when a component is destroyed. Inserts and removals go through Notification, which each owner
 * forwards to the components it owns. On destruction, registered listeners are told first, then
 * owned components are deleted newest first, and finally the component leaves its own owner.
 */
#include <quorvel/framework/TComponent.h>

#include <algorithm>

#include <quorvel/framework/Text.h>

namespace quorvel {

TComponent::TComponent(TComponent* owner) : self_(std::make_shared<TComponent*>(this)) {
  if (owner) {
    owner->components_.push_back(this);
    owner_ = owner;
  }
}

void TComponent::AnnounceInsert() {
  if (owner_) owner_->Notification(this, TOperation::opInsert);
}

TComponent::~TComponent() {
  SetDestroying();
  // Whoever asked to be told hears of the end first.
  auto notifies = std::move(freeNotifies_);
  // The list was moved out, so RemoveFreeNotification on the other side finds nothing here to
  // erase back.
  for (TComponent* c : notifies) {
    c->RemoveFreeNotification(this);
    c->Notification(this, TOperation::opRemove);
  }
  // Owned components go newest first; the rest hear of each.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    components_.pop_back();
    // Clearing owner_ before the delete keeps the child's destructor from calling RemoveComponent
    // on this owner, which has already popped it.
    last->owner_ = nullptr;
    Notification(last, TOperation::opRemove);
    delete last;
  }
  if (owner_) owner_->RemoveComponent(this);
  *self_ = nullptr;
}

void TComponent::SetDestroying() {
  // If this component is already marked, its subtree was marked too, so the recursion stops.
  if (state_ & csDestroying) return;
  state_ |= csDestroying;
  for (TComponent* c : components_) c->SetDestroying();
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it == components_.end()) return;
  Notification(component, TOperation::opRemove);
  components_.erase(std::find(components_.begin(), components_.end(), component));
  component->owner_ = nullptr;
}

void TComponent::Loaded() { state_ &= ~(csLoading | csReading); }

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
    freeNotifies_.push_back(component);
    // The call back adds this component to the other list. There it finds the first side already
    // listed and stops, so both sides end up linked exactly once.
    component->FreeNotification(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), component);
  if (it == freeNotifies_.end()) return;
  freeNotifies_.erase(it);
  component->RemoveFreeNotification(this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove) {
    // A departing component is dropped from the listeners, so it is not called after it is gone.
    auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), component);
    if (it != freeNotifies_.end()) freeNotifies_.erase(it);
  }
  // A handler may add or remove components: walk a snapshot, skipping the gone.
  auto snapshot = components_;
  // Only components still owned when their turn comes are told, and the subject of the event is
  // skipped.
  for (TComponent* c : snapshot)
    if (c != component && std::find(components_.begin(), components_.end(), c) != components_.end())
      c->Notification(component, operation);
}

}  // namespace quorvel
