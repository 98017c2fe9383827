#pragma once

// Factories of the desktop stand-ins for the outside services of the later
// families; each reads its scripted outcomes from the services configuration.

#include "services/Platform.h"

#include <memory>

namespace voze
{
namespace services
{
namespace desktop
{

std::unique_ptr<AdService> newAdStandIn();
std::unique_ptr<ConsentService> newConsentStandIn();
std::unique_ptr<CrashReporter> newCrashReporterStandIn();
std::unique_ptr<AnalyticsService> newAnalyticsStandIn();
std::unique_ptr<RemoteConfigService> newRemoteConfigStandIn();
std::unique_ptr<MessagingService> newMessagingStandIn();
std::unique_ptr<DynamicLinksService> newDynamicLinksStandIn();
std::unique_ptr<GameKitService> newGameKitStandIn();
std::unique_ptr<Application> newApplicationStandIn();
std::unique_ptr<StoreService> newStoreStandIn();

} // desktop
} // services
} // voze
