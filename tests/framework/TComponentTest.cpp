/*
 * Tests component ownership through Probe, which writes its destruction, each Loaded call and
 * every insert or remove notice it hears into the file-wide events list. Each test clears that
 * list first, so the order of the entries is what is asserted: the destruction order of owned
 * components, which siblings hear of an insert, how a free notification and a TComponentRef react
 * to a delete, and the loading flag around Loaded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <quorvel/framework/TComponent.h>

using namespace quorvel;

namespace {
std::vector<std::string> events;

class Probe : public TComponent {
 public:
  Probe(TComponent* owner, std::string name) : TComponent(owner) {
    SetName(std::move(name));
    // Runs after SetName so that the notices sent to others carry the new name.
    AnnounceInsert();
  }
  ~Probe() override { events.push_back("destroy " + Name()); }
  void Loaded() override {
    TComponent::Loaded();
    events.push_back("loaded " + Name());
  }

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    events.push_back(Name() + (op == TOperation::opInsert ? " +" : " -") + c->Name());
  }
};
}  // namespace

TEST(TComponent, OwnedComponentsDieNewestFirstAndOthersHear) {
  events.clear();
  {
    Probe form(nullptr, "form");
    new Probe(&form, "a");
    new Probe(&form, "b");
    new Probe(&form, "c");
    EXPECT_EQ(form.ComponentCount(), 3);
    EXPECT_EQ(form.FindComponent("B")->Name(), "b");
    events.clear();
  }
  // The form's entry comes first because its Probe destructor runs before the base class frees the
  // children. From then on the form is only a TComponent, so it logs no notices while c, b and a
  // are freed, each one heard by the older siblings still alive.
  std::vector<std::string> expected = {"destroy form", "a -c", "b -c", "destroy c", "a -b",
                                       "destroy b", "destroy a"};
  EXPECT_EQ(events, expected);
}

TEST(TComponent, InsertIsAnnouncedToSiblings) {
  events.clear();
  Probe form(nullptr, "form");
  new Probe(&form, "a");
  new Probe(&form, "b");
  EXPECT_EQ(events, (std::vector<std::string>{"form +a", "a +b", "form +b"}));
}

TEST(TComponent, FreeNotificationAndTokens) {
  events.clear();
  Probe watcher(nullptr, "watcher");
  auto* watched = new Probe(nullptr, "watched");
  watched->FreeNotification(&watcher);
  TComponentRef<Probe> ref(watched);
  EXPECT_EQ(ref.Get(), watched);
  delete watched;
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_NE(std::find(events.begin(), events.end(), "watcher -watched"), events.end());
}

TEST(TComponent, LoadingStateEndsInLoaded) {
  events.clear();
  Probe p(nullptr, "p");
  p.BeginLoading();
  EXPECT_TRUE(p.Loading());
  p.Loaded();
  EXPECT_FALSE(p.Loading());
  EXPECT_EQ(events.back(), "loaded p");
}
