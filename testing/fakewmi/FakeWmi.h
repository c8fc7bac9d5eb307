#pragma once
// A WMI locator registered in the test process (CoRegisterClassObject):
// every CoCreateInstance of the WMI locator in this process reaches it,
// other processes keep the real one. It knows a list of PnP entities and
// answers the queries the port adaptors make, records every query, and
// fails any step on request.
//
// Other adaptors of the same process ask WMI too: "SELECT * FROM
// Win32_PnPEntity" lists every entity, any other "SELECT * FROM <class>" is
// answered with no row.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct FakeWmiEntity
{
    std::wstring Name;
    std::wstring DeviceID;
    // The decimal texts of its one port resource; no resource when both are
    // empty.
    std::wstring StartingAddress;
    std::wstring EndingAddress;
};

class FakeWmi
{
public:
    enum class Step { None, CreateInstance, ConnectServer, ProxyBlanket, PortQuery, AssociatorQuery };

    explicit FakeWmi(std::vector<FakeWmiEntity> entities);
    ~FakeWmi();
    FakeWmi(const FakeWmi&) = delete;
    FakeWmi& operator=(const FakeWmi&) = delete;

    bool registered() const;
    void fail(Step step);
    std::vector<std::wstring> queries() const;

    struct Shared
    {
        mutable std::mutex lock;
        std::vector<FakeWmiEntity> entities;
        std::vector<std::wstring> queries;
        Step failing = Step::None;
    };

private:
    std::shared_ptr<Shared> shared_;
    unsigned long cookie_ = 0;
};
