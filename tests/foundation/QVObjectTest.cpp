/*
 * Checks the life of reference-counted objects: creation with a count of one, retain and release,
 * the per-thread stack of autorelease pools, and the QVRef handle on top of them. A pool lists an
 * object without adding to its count and gives up one reference when it is popped. Most cases hand
 * a local death counter to an object and read it after each step, which shows both a missing and
 * an early destruction.
 */
#include "foundation/QVObject.h"
#include "foundation/QVRef.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace qv;

namespace {

// Counts destructions so tests can see exactly when an object dies.
class Probe : public QVObject {
public:
    // The probe takes over one reference to child and gives it up when it dies, so a caller that
    // wants to keep the child passes child->retain().
    explicit Probe(int* deaths, QVObject* child = nullptr) : m_deaths(deaths), m_child(child) {}
    ~Probe() override
    {
        ++*m_deaths;
        qv_release(m_child);
    }
    const char* staticClassName() const override { return "Probe"; }

private:
    int* m_deaths;
    QVObject* m_child;
};

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { baseDepth = qv_currentThreadPoolStack().size(); }
    // Pops whatever a test left on this thread's stack, down to the depth SetUp() found, so that a
    // failed test can't hand its pools to the next one.
    void TearDown() override
    {
        while (qv_currentThreadPoolStack().size() > baseDepth)
            qv_popAutoreleasePool();
    }
    size_t baseDepth = 0;
};

} // namespace

TEST_F(PoolTest, NewObjectHasCountOneAndRetainReleaseKeepsItAlive)
{
    int deaths = 0;
    auto* p = new Probe(&deaths);
    EXPECT_EQ(p->retainCount(), 1);
    p->retain();
    p->release();
    EXPECT_EQ(p->retainCount(), 1);
    EXPECT_EQ(deaths, 0);
    p->release();
    EXPECT_EQ(deaths, 1);
}

TEST_F(PoolTest, ReleaseToZeroRemovesFromPoolSoPopDoesNotTouchIt)
{
    int deaths = 0;
    qv_pushAutoreleasePool();
    auto* p = new Probe(&deaths);
    p->autorelease();
    // The pool still lists p at this point; dying has to take it off the list, or the pop would
    // release freed memory.
    p->release();
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(qv_currentThreadPoolStack().back()->members.empty());
    qv_popAutoreleasePool();
    EXPECT_EQ(deaths, 1);
}

TEST_F(PoolTest, ReleaseToZeroAlsoForgetsOuterPools)
{
    int deaths = 0;
    qv_pushAutoreleasePool();
    auto* p = new Probe(&deaths);
    p->autorelease();          // outer pool holds it
    qv_pushAutoreleasePool();
    p->release();              // dies while only the outer pool lists it
    EXPECT_EQ(deaths, 1);
    qv_popAutoreleasePool();
    qv_popAutoreleasePool();   // must not release freed memory
    EXPECT_EQ(deaths, 1);
}

TEST_F(PoolTest, DoubleAutoreleaseIntoOnePoolCountsOnce)
{
    int deaths = 0;
    qv_pushAutoreleasePool();
    auto* p = new Probe(&deaths);
    p->retain();
    EXPECT_TRUE(p->autorelease());
    // The count is 2 here. The pool lists p once, so the pop takes it to 1; a second entry would
    // destroy it before the count is read.
    EXPECT_TRUE(p->autorelease());
    qv_popAutoreleasePool();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(p->retainCount(), 1);
    p->release();
    EXPECT_EQ(deaths, 1);
}

TEST_F(PoolTest, MemberReleasingAnotherMemberIsReleasedOnce)
{
    int deaths = 0;
    qv_pushAutoreleasePool();
    auto* child = new Probe(&deaths);
    // The child now has two references, one for the pool and one for the parent. The pop drops the
    // first, the parent's destructor the second, and the child dies while the pool is still being
    // emptied.
    auto* parent = new Probe(&deaths, child->retain());
    child->autorelease();
    parent->autorelease();
    qv_popAutoreleasePool();
    EXPECT_EQ(deaths, 2);
}

TEST_F(PoolTest, AutoreleaseWithoutPoolCreatesOneAndIsReported)
{
    // A new thread starts with an empty pool stack, whatever the main thread holds. TearDown()
    // sees only the main thread's stack, so the lambda pops its own pool.
    std::thread t([] {
        int deaths = 0;
        EXPECT_TRUE(qv_currentThreadPoolStack().empty());
        const int64_t before = qv_autoreleasesWithoutPool();
        EXPECT_TRUE((new Probe(&deaths))->autorelease());
        EXPECT_EQ(qv_autoreleasesWithoutPool(), before + 1);
        EXPECT_EQ(qv_currentThreadPoolStack().size(), 1u);
        qv_popAutoreleasePool();
        EXPECT_EQ(deaths, 1);
        qv_popAutoreleasePool(); // empty stack: nothing happens
        EXPECT_TRUE(qv_currentThreadPoolStack().empty());
    });
    t.join();
}

TEST_F(PoolTest, DecreaseRetainCountNeverDestroys)
{
    int deaths = 0;
    auto* p = new Probe(&deaths);
    // The count reaches 0 without a destruction, so the object is still usable: retain() brings it
    // back to 1 and the normal release() then destroys it.
    p->decreaseRetainCount();
    EXPECT_EQ(p->retainCount(), 0);
    EXPECT_EQ(deaths, 0);
    p->retain();
    p->release();
    EXPECT_EQ(deaths, 1);
}

TEST_F(PoolTest, ClassQueries)
{
    int deaths = 0;
    auto* p = new Probe(&deaths);
    auto* o = new QVObject();
    EXPECT_TRUE(p->isMemberOfClass(typeid(Probe)));
    // The class test is exact: a derived object is not a member of its base class.
    EXPECT_FALSE(p->isMemberOfClass(typeid(QVObject)));
    EXPECT_TRUE(o->isMemberOfClass(typeid(QVObject)));
    EXPECT_STREQ(o->description(0), o->className());
    EXPECT_STREQ(o->debugDescription(), o->className());
    EXPECT_STREQ(p->staticClassName(), "Probe");
    EXPECT_STREQ(o->staticClassName(), "QVObject");
    EXPECT_TRUE(o->isEqual(o));
    EXPECT_FALSE(o->isEqual(p));
    QVObject* c = o->copy();
    EXPECT_EQ(c->retainCount(), 1);
    EXPECT_NE(c, o);
    c->release();
    o->release();
    p->release();
    // Each level is four spaces, and the caller owns the result and must free() it.
    char* indent = qv_indentString(2);
    EXPECT_STREQ(indent, "        ");
    free(indent);
    indent = qv_indentString(0);
    EXPECT_STREQ(indent, "");
    free(indent);
}

TEST_F(PoolTest, PoolsOnManyThreadsAtOnce)
{
    std::atomic<int> deaths{0};
    class Counted : public QVObject {
    public:
        explicit Counted(std::atomic<int>* d) : m_d(d) {}
        ~Counted() override { ++*m_d; }
        std::atomic<int>* m_d;
    };
    QVObject* shared = new QVObject();
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                QVAutoreleaseScope scope;
                // The added reference is dropped when the round's scope ends, so after all 800
                // rounds only the first one is left. A lost update between threads would show in
                // the final count.
                shared->retain()->autorelease();
                for (int i = 0; i < 20; ++i)
                    (new Counted(&deaths))->autorelease();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(deaths.load(), 16 * 50 * 20);
    EXPECT_EQ(shared->retainCount(), 1);
    shared->release();
}

// The handle holds exactly one reference: adopting takes over the caller's,
// retaining adds one, copies add and drop theirs, take() hands it back.
TEST_F(PoolTest, RefHandleHoldsOneReference)
{
    int deaths = 0;
    {
        QVRef<Probe> owned = QVRef<Probe>::adopt(new Probe(&deaths));
        EXPECT_EQ(owned->retainCount(), 1);
        {
            QVRef<Probe> copy = owned;
            EXPECT_EQ(owned->retainCount(), 2);
            // Moving passes the reference on and leaves copy empty, so the count stays 2 and only
            // moved drops one at the end of the scope.
            QVRef<Probe> moved = std::move(copy);
            EXPECT_FALSE(copy);
            EXPECT_EQ(moved->retainCount(), 2);
        }
        EXPECT_EQ(owned->retainCount(), 1);
        // reset() adopts the new probe and drops the old one. The second death at the end of the
        // scope shows that it added no reference of its own.
        owned.reset(new Probe(&deaths));
        EXPECT_EQ(deaths, 1);
    }
    EXPECT_EQ(deaths, 2);

    qv_pushAutoreleasePool();
    auto* borrowed = new Probe(&deaths);
    borrowed->autorelease();
    QVRef<Probe> kept = QVRef<Probe>::retain(borrowed);
    qv_popAutoreleasePool();
    EXPECT_EQ(deaths, 2) << "the handle's reference outlives the pool";
    Probe* handedOn = kept.take();
    EXPECT_FALSE(kept);
    EXPECT_EQ(handedOn->retainCount(), 1);
    handedOn->release();
    EXPECT_EQ(deaths, 3);
}
