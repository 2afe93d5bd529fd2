/*
 * Checks the distance filter, the fakes that other tests build on, the binding of the global
 * factory, the distance formula and the translation from Qt's positioning types. Fixes are pushed
 * by hand into fake sources, and handlers record what is let through. The Qt tests use static
 * functions on values made here, or a source without a system source behind it, so they need no
 * positioning device.
 */
#include "platform/location/PositionSource.h"
#include "platform/location/FakePositionSource.h"
#include "platform/location/QtPositionSource.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using platform::location::FakePositionSource;
using platform::location::FakePositionSources;
using platform::location::PositionError;
using platform::location::PositionFix;
using platform::location::QtPositionSource;

TEST(PositionSourceTest, DistanceFilterHoldsBackFixesCloserThanItToTheLastDelivered) {
    FakePositionSource source;
    std::vector<double> latitudes;
    source.setUpdateHandler([&](const PositionFix& fix) { latitudes.push_back(fix.latitude); });
    source.setDistanceFilter(15.0);
    source.startUpdates();
    // 0.0001 degrees of latitude is about 11 m; 0.0002 about 22 m.
    source.push(50.0, 8.0, 10.0);
    source.push(50.0001, 8.0, 10.0);
    source.push(50.0002, 8.0, 10.0);
    // Measured from the last fix delivered, not the last one seen.
    source.push(50.0003, 8.0, 10.0);
    // Traced: 50.0001 is 11 m from 50.0 and is held back, 50.0002 is 22 m from it and passes, and
    // 50.0003 is again only 11 m from 50.0002. Measured from the last fix seen, each step would be
    // 11 m and nothing after the first would pass.
    EXPECT_EQ(latitudes, (std::vector<double>{50.0, 50.0002}));
}

TEST(PositionSourceTest, FakeDeliversOnlyWhileUpdatesRunAndNeverWithoutService) {
    FakePositionSources factory;
    factory.setServicesEnabled(false);
    auto disabled = factory.create();
    disabled->startUpdates();
    // Starting without a service is ignored quietly; the source simply does not run.
    EXPECT_FALSE(disabled->updating());

    factory.setServicesEnabled(true);
    auto source = factory.create();
    int fixes = 0;
    std::vector<PositionError> errors;
    source->setUpdateHandler([&](const PositionFix&) { ++fixes; });
    source->setErrorHandler([&](PositionError error) { errors.push_back(error); });
    factory.pushToAll(1.0, 2.0, 5.0);
    source->startUpdates();
    factory.last()->pushError(PositionError::AccessDenied);
    // The error before this did not stop the source, so this is the one fix counted. The push
    // before startUpdates() and the one after stopUpdates() are lost.
    factory.pushToAll(1.0, 2.0, 5.0);
    source->stopUpdates();
    factory.pushToAll(3.0, 4.0, 5.0);
    EXPECT_EQ(fixes, 1);
    EXPECT_EQ(errors, (std::vector<PositionError>{PositionError::AccessDenied}));

    EXPECT_EQ(factory.live().size(), 2U);
    disabled.reset();
    EXPECT_EQ(factory.live().size(), 1U);
    // Counts the sources ever made, so it stays at 2 after one is destroyed, while live() shrinks.
    EXPECT_EQ(factory.madeCount(), 2);
}

TEST(PositionSourceTest, BoundFactoryServesUntilUnbound) {
    FakePositionSources fakes;
    platform::location::bindPositionSources(&fakes);
    auto source = platform::location::positionSources().create();
    EXPECT_EQ(fakes.last(), source.get());
    // The binding is a plain pointer to a local object, so it has to be taken back before the test
    // ends, or later callers would reach a destroyed factory.
    platform::location::bindPositionSources(nullptr);
    EXPECT_NE(&platform::location::positionSources(),
              static_cast<platform::location::PositionSourceFactory*>(&fakes));
}

TEST(PositionSourceTest, DistanceAlongTheSurface) {
    // One degree of latitude is about 111.2 km; the same point is 0 away.
    EXPECT_NEAR(platform::location::distanceMetres(0, 0, 1, 0), 111195.0, 1.0);
    EXPECT_EQ(platform::location::distanceMetres(53.5, 10.0, 53.5, 10.0), 0.0);
    // Antipodes stay finite.
    EXPECT_NEAR(platform::location::distanceMetres(0, 0, 0, 180), 20015087.0, 10.0);
}

TEST(QtPositionSourceTest, FixTakesTheCoordinateAndTheAccuracyWhenThereIsOne) {
    QGeoPositionInfo info(QGeoCoordinate(53.55, 9.99), QDateTime::currentDateTimeUtc());
    // A missing accuracy becomes NaN rather than 0, which would read as a perfect fix. NaN is
    // unequal even to itself, hence isnan().
    EXPECT_TRUE(std::isnan(QtPositionSource::fixOf(info).horizontalAccuracy));
    info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, 65.0);
    const PositionFix fix = QtPositionSource::fixOf(info);
    EXPECT_DOUBLE_EQ(fix.latitude, 53.55);
    EXPECT_DOUBLE_EQ(fix.longitude, 9.99);
    EXPECT_DOUBLE_EQ(fix.horizontalAccuracy, 65.0);
}

TEST(QtPositionSourceTest, ErrorsThatEndUpdatesAreReportedAndTimeoutsAreNot) {
    EXPECT_EQ(QtPositionSource::errorOf(QGeoPositionInfoSource::AccessError),
              PositionError::AccessDenied);
    EXPECT_EQ(QtPositionSource::errorOf(QGeoPositionInfoSource::ClosedError),
              PositionError::Closed);
    EXPECT_EQ(QtPositionSource::errorOf(QGeoPositionInfoSource::UnknownSourceError),
              PositionError::Unknown);
    // An empty optional means there is nothing to report: a timeout does not end the updates, so
    // the caller must not take it for a failure.
    EXPECT_FALSE(QtPositionSource::errorOf(QGeoPositionInfoSource::UpdateTimeoutError));
    EXPECT_FALSE(QtPositionSource::errorOf(QGeoPositionInfoSource::NoError));
}

TEST(QtPositionSourceTest, CoarseAccuracyAsksForNoSatellites) {
    using Source = QGeoPositionInfoSource;
    EXPECT_EQ(QtPositionSource::methodsFor(platform::location::kAccuracyKilometer),
              Source::PositioningMethods(Source::NonSatellitePositioningMethods));
    EXPECT_EQ(QtPositionSource::methodsFor(platform::location::kAccuracyBest),
              Source::PositioningMethods(Source::AllPositioningMethods));
    // A hundred metres still asks for every method; of the three accuracies tried here only the
    // kilometre does without satellites.
    EXPECT_EQ(QtPositionSource::methodsFor(platform::location::kAccuracyHundredMeters),
              Source::PositioningMethods(Source::AllPositioningMethods));
}

TEST(QtPositionSourceTest, WithoutASystemSourceThereIsNoServiceAndNothingStarts) {
    QtPositionSource source(nullptr);
    EXPECT_FALSE(source.servicesEnabled());
    // Called with no system source to pass the value to; this and startUpdates() have to cope with
    // the null.
    source.setDesiredAccuracy(platform::location::kAccuracyKilometer);
    source.startUpdates();
    EXPECT_FALSE(source.updating());
}

} // namespace
