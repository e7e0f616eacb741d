// Best-path search over small hand-built graphs of helices.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "realign/TReAlign.h"
#include "realign/semiring.h"

namespace {

using NearestNeighbour::TdGdH;
using ReAlignment::TGrSink;
using ReAlignment::TGrVertex;
using ReAlignment::TStem;
using ReAlignment::TVertexNumbers;
using TRange = std::vector<SemiRing::vitvertex<TGrVertex, TdGdH>*>;

TdGdH weight(double g, double h, int flags = 0) {
    TdGdH w(g, h);
    w.flags = flags;
    return w;
}

// The search range: the sink first, then the helices.
TRange range_of(TGrSink& sink, const std::vector<TStem*>& stems) {
    TRange r{&sink};
    for (TStem* s : stems) r.push_back(s);
    return r;
}

TEST(SemiRingSolve, OneStemPathSumsLinksAndOwnWeight) {
    TVertexNumbers n;  // creation numbers of this graph
    TGrSink sink(n);
    TStem stem(n, {2, 3}, 4);
    stem.stem_weight = weight(-5.0, -40.0, 1 << 3);
    EXPECT_TRUE(sink.start().link(&stem, weight(1.5, 0.5, 1 << 2), 9));
    EXPECT_TRUE(stem.link(&sink, weight(0.25, -2.0), 9));
    TRange r = range_of(sink, {&stem});
    SemiRing::solve(r.begin(), r.end());
    EXPECT_EQ(sink.best_pred, &stem);
    EXPECT_EQ(stem.best_pred, &sink.start());
    EXPECT_DOUBLE_EQ(sink.best_weight.dG, 1.5 - 5.0 + 0.25);
    EXPECT_DOUBLE_EQ(sink.best_weight.dH, 0.5 - 40.0 - 2.0);
    EXPECT_EQ(sink.best_weight.flags, (1 << 2) | (1 << 3));
    EXPECT_DOUBLE_EQ(stem.best_weight.dG, 1.5);  // own weight counted when a path leaves
}

TEST(SemiRingSolve, LowerFreeEnergyWinsWhateverTheEnthalpy) {
    TVertexNumbers n;  // creation numbers of this graph
    TGrSink sink(n);
    TStem a(n, {0, 0}, 3), b(n, {0, 1}, 3), c(n, {5, 5}, 3);
    sink.start().link(&a, weight(-1.0, -100.0), 9);
    sink.start().link(&b, weight(-1.5, 50.0), 9);
    a.link(&c, weight(0.0, 0.0), 8);
    b.link(&c, weight(0.0, 0.0), 8);
    c.link(&sink, weight(0.0, 0.0), 9);
    TRange r = range_of(sink, {&a, &b, &c});
    SemiRing::solve(r.begin(), r.end());
    EXPECT_EQ(c.best_pred, &b);
    EXPECT_DOUBLE_EQ(sink.best_weight.dG, -1.5);
}

// Two equal-weight routes to one helix: the route relaxed first stays. Links of a vertex are
// relaxed in the order in which their targets were created.
TEST(SemiRingSolve, EqualCandidatesKeepTheFirstRelaxed) {
    for (const bool a_first : {true, false}) {
        SCOPED_TRACE(a_first);
        TVertexNumbers n;  // creation numbers of this graph
        TGrSink sink(n);
        std::unique_ptr<TStem> first(new TStem(n, {0, 0}, 3)), second(new TStem(n, {0, 1}, 3));
        TStem* a = a_first ? first.get() : second.get();
        TStem* b = a_first ? second.get() : first.get();
        TStem c(n, {5, 5}, 3);
        // Linked in the opposite order of creation, so the link order cannot come from insertion.
        sink.start().link(b, weight(-2.0, -1.0), 9);
        sink.start().link(a, weight(-2.0, -9.0), 9);
        a->link(&c, weight(-1.0, 0.0), 8);
        b->link(&c, weight(-1.0, 0.0), 8);
        c.link(&sink, weight(0.0, 0.0), 9);
        TRange r = range_of(sink, {a, b, &c});
        SemiRing::solve(r.begin(), r.end());
        EXPECT_EQ(c.best_pred, first.get());
        EXPECT_DOUBLE_EQ(c.best_weight.dH, first.get() == a ? -9.0 : -1.0);
    }
}

TEST(SemiRingSolve, PathOfOneHundredOrMoreIsNeverAccepted) {
    for (const double g : {100.0, 100.5, 1e4}) {
        SCOPED_TRACE(g);
        TVertexNumbers n;  // creation numbers of this graph
        TGrSink sink(n);
        TStem a(n, {0, 0}, 3);
        sink.start().link(&a, weight(g, 0.0), 9);
        a.link(&sink, weight(0.0, 0.0), 9);
        TRange r = range_of(sink, {&a});
        SemiRing::solve(r.begin(), r.end());
        EXPECT_EQ(a.best_pred, nullptr);
        EXPECT_EQ(sink.best_pred, nullptr);
        EXPECT_DOUBLE_EQ(sink.best_weight.dG, 100.0);
        EXPECT_DOUBLE_EQ(sink.best_weight.dH, 100.0);
    }
}

TEST(SemiRingSolve, RunningTwiceGivesTheSameResult) {
    TVertexNumbers n;  // creation numbers of this graph
    TGrSink sink(n);
    TStem a(n, {0, 0}, 3), b(n, {4, 4}, 3), c(n, {4, 5}, 4), d(n, {10, 11}, 3);
    a.stem_weight = weight(-3.0, -20.0);
    b.stem_weight = weight(-2.0, -15.0);
    c.stem_weight = weight(-4.0, -30.0);
    sink.start().link(&a, weight(1.0, 0.0), 9);
    a.link(&b, weight(0.5, 0.0), 3);
    a.link(&c, weight(1.5, 0.0), 5);
    b.link(&d, weight(0.5, 0.0), 8);
    c.link(&d, weight(0.5, 0.0), 8);
    d.link(&sink, weight(0.2, 0.0), 9);
    TRange r = range_of(sink, {&a, &b, &c, &d});
    SemiRing::solve(r.begin(), r.end());
    const TGrVertex* pred = d.best_pred;
    const double g = sink.best_weight.dG;
    EXPECT_EQ(pred, &c);
    EXPECT_DOUBLE_EQ(g, 1.0 - 3.0 + 1.5 - 4.0 + 0.5 + 0.2);
    SemiRing::solve(r.begin(), r.end());
    EXPECT_EQ(d.best_pred, pred);
    EXPECT_EQ(sink.best_pred, &d);
    EXPECT_DOUBLE_EQ(sink.best_weight.dG, g);
    EXPECT_EQ(d.in_degree, 2);
}

TEST(SemiRingSolve, SinkWithUnrelaxedInLinkIsACohesionError) {
    TVertexNumbers n;  // creation numbers of this graph
    {                  // a helix reachable only through a helix that is never reached
        TGrSink sink(n);
        TStem orphan(n, {0, 0}, 3), x(n, {5, 5}, 3), y(n, {9, 9}, 3);
        sink.start().link(&y, weight(0.0, 0.0), 9);
        orphan.link(&x, weight(0.0, 0.0), 8);
        x.link(&sink, weight(0.0, 0.0), 9);
        y.link(&sink, weight(0.0, 0.0), 9);
        TRange r = range_of(sink, {&orphan, &x, &y});
        try {
            SemiRing::solve(r.begin(), r.end());
            FAIL() << "no cohesion error";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Error of Graph cohesion");
        }
    }
    {  // a second link to the same target counts its in-link twice
        TGrSink sink(n);
        TStem x(n, {0, 0}, 3);
        sink.start().link(&x, weight(0.0, 0.0), 9);
        x.link(&sink, weight(0.0, 0.0), 9);
        x.link(&sink, weight(-1.0, 0.0), 9);
        EXPECT_EQ(x.links.size(), 1u);
        TRange r = range_of(sink, {&x});
        EXPECT_THROW(SemiRing::solve(r.begin(), r.end()), std::logic_error);
    }
}

TEST(GrVertexLink, RefusesBackwardAndOverlappingLinks) {
    TVertexNumbers n;       // creation numbers of this graph
    TStem a(n, {3, 3}, 4);  // pairs (3,3) .. (6,6)
    struct Case {
        int i, j;
        bool admitted;
    };
    const Case cases[] = {{7, 7, true}, {6, 8, false}, {8, 6, false}, {0, 0, false}, {7, 20, true}};
    for (const Case& c : cases) {
        TStem b(n, {c.i, c.j}, 3);
        EXPECT_EQ(a.link(&b, weight(0.0, 0.0), 8), c.admitted) << c.i << "," << c.j;
        EXPECT_EQ(b.in_degree, c.admitted ? 1 : 0);
        EXPECT_EQ(a.links.count(&b), c.admitted ? 1u : 0u);
        a.links.erase(&b);
    }
    TGrSink sink(n);  // the start vertex lies before every helix, the sink after every helix
    EXPECT_TRUE(sink.start().link(&a, weight(0.0, 0.0), 9));
    EXPECT_TRUE(a.link(&sink, weight(0.0, 0.0), 9));
}

TEST(GrVertexLink, FindLinkAndLinkIteration) {
    TVertexNumbers n;  // creation numbers of this graph
    TGrVertex v(n);
    TStem b(n, {5, 5}, 3), c(n, {1, 1}, 3);  // b created first
    EXPECT_EQ(v.first_link().first, nullptr);
    EXPECT_EQ(v.next_link().first, nullptr);
    v.link(&c, weight(-1.0, -2.0, 4), 3);
    v.link(&b, weight(-3.0, -4.0), 7);
    char kind = 0;
    TdGdH w = weight(9.0, 9.0, 9);
    EXPECT_TRUE(v.find_link(&c, kind, w));
    EXPECT_EQ(kind, 3);
    EXPECT_DOUBLE_EQ(w.dG, -1.0);
    EXPECT_EQ(w.flags, 4);
    TStem none(n, {9, 9}, 3);
    EXPECT_FALSE(v.find_link(&none, kind, w));
    EXPECT_EQ(kind, 10);
    EXPECT_TRUE(w.is_zero());
    EXPECT_EQ(w.flags, 0);
    // iteration follows the creation order of the targets
    EXPECT_EQ(v.first_link().first, &b);
    auto l = v.next_link();
    EXPECT_EQ(l.first, &c);
    EXPECT_DOUBLE_EQ(l.second.dH, -2.0);
    EXPECT_EQ(v.next_link().first, nullptr);
    EXPECT_EQ(v.next_link().first, nullptr);
}

TEST(GrVertexMessages, PlainVertexRecordsNothingStemKeepsFirstFlags) {
    TVertexNumbers n;  // creation numbers of this graph
    TGrVertex v(n);
    testing::internal::CaptureStderr();
    v.set_message(1, 8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nTGrVertex::set_message(): no realization!");
    EXPECT_FALSE(v.has_messages());

    TStem s(n, {4, 7}, 5);
    s.set_message(3, 8);
    s.set_message(1, 4);
    s.set_message(3, 32);
    ASSERT_TRUE(s.has_messages());
    std::vector<NearestNeighbour::TNemMessageInfo> list;
    s.get_messages(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].state, 2);
    EXPECT_EQ(list[0].flags, 4);
    EXPECT_EQ(list[0].pos1, 5);
    EXPECT_EQ(list[0].pos2, 8);
    EXPECT_EQ(list[1].flags, 8);
    EXPECT_EQ(list[1].pos1, 7);
    EXPECT_EQ(list[1].pos2, 10);
    EXPECT_EQ(list[1].len1, 0);
    EXPECT_EQ(list[1].len2, 0);
}

}  // namespace
