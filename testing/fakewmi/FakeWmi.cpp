/*
 * Stands in for the WMI locator in this process. The constructor registers a class factory under
 * CLSID_WbemLocator, so creating the locator reaches Factory, then Locator::ConnectServer, then
 * Services::ExecQuery. ExecQuery answers a few WQL query shapes from the entity list with Rows of
 * Row objects. Factory, Locator and Services share one Shared block with the FakeWmi, holding the
 * entities, the step chosen to fail and the log of queries, all guarded by its mutex. fail() makes
 * one step return an error from then on, and queries() reads back what was asked.
 */
#include "FakeWmi.h"

#include <wbemidl.h>

#include <algorithm>
#include <cwctype>
#include <map>

#include "ComObject.h"

namespace {

using Shared = FakeWmi::Shared;
using Properties = std::map<std::wstring, std::wstring>;

// Takes the lock so a step set by fail() on another thread is read consistently.
bool Failing(const std::shared_ptr<Shared>& s, FakeWmi::Step step)
{
    std::lock_guard<std::mutex> guard(s->lock);
    return s->failing == step;
}

class Row : public Com<IWbemClassObject>
{
public:
    explicit Row(Properties p) : properties_(std::move(p)) {}
    HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG, VARIANT* value, CIMTYPE*, LONG*) override
    {
        // A null name is looked up as the empty name, which no row made here holds, so it ends in
        // WBEM_E_NOT_FOUND.
        auto it = properties_.find(name ? name : L"");
        if (it == properties_.end())
            return WBEM_E_NOT_FOUND;
        // Each call hands out a fresh BSTR copy, always typed VT_BSTR; with a null value the call
        // only reports that the property exists.
        if (value) {
            VariantInit(value);
            value->vt = VT_BSTR;
            value->bstrVal = SysAllocStringLen(it->second.data(), static_cast<UINT>(it->second.size()));
        }
        return S_OK;
    }
    // Nothing else is asked of a row.
    HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Put(LPCWSTR, LONG, VARIANT*, CIMTYPE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Delete(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndEnumeration() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObjectText(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SpawnDerivedClass(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SpawnInstance(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CompareTo(LONG, IWbemClassObject*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR, LONG, IWbemClassObject**, IWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EndMethodEnumeration() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }

private:
    Properties properties_;
};

class Rows : public Com<IEnumWbemClassObject>
{
public:
    // Each Row built by Next gets its own copy of one property map rather than pointing into
    // rows_.
    explicit Rows(std::vector<Properties> rows) : rows_(std::move(rows)) {}
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        next_ = 0;
        return S_OK;
    }
    // Fills out with up to count new rows and returns WBEM_S_FALSE once fewer remain; the timeout
    // is ignored. Example: with 3 rows and count 2, the first call gives 2 and WBEM_S_NO_ERROR,
    // the second 1 and WBEM_S_FALSE, and later calls 0 and WBEM_S_FALSE.
    HRESULT STDMETHODCALLTYPE Next(LONG, ULONG count, IWbemClassObject** out, ULONG* returned) override
    {
        if (!out || !returned)
            return WBEM_E_INVALID_PARAMETER;
        *returned = 0;
        while (*returned < count && next_ < rows_.size())
            out[(*returned)++] = new Row(rows_[next_++]);
        return *returned == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE NextAsync(ULONG, IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Skip(LONG, ULONG) override { return E_NOTIMPL; }

private:
    std::vector<Properties> rows_;
    size_t next_ = 0;
};

std::wstring Lower(std::wstring text)
{
    // towlower works per code unit, so only simple one-to-one case changes match.
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A WQL string literal's text: backslash escapes undone.
std::wstring Unquoted(const std::wstring& literal)
{
    std::wstring text;
    for (size_t i = 0; i < literal.size(); ++i) {
        // Example: ab\\cd becomes ab\cd, and a lone backslash at the end stays.
        if (literal[i] == L'\\' && i + 1 < literal.size())
            ++i;
        text += literal[i];
    }
    return text;
}

Properties EntityRow(const FakeWmiEntity& e)
{
    // The columns a Win32_PnPEntity row answers with; addresses only come from the associator
    // query.
    return {{L"Name", e.Name}, {L"DeviceID", e.DeviceID}};
}

class Services : public Com<IWbemServices, IClientSecurity>
{
public:
    explicit Services(std::shared_ptr<Shared> s) : s_(std::move(s)) {}

    HRESULT STDMETHODCALLTYPE ExecQuery(BSTR language, BSTR query, LONG, IWbemContext*,
                                        IEnumWbemClassObject** out) override
    {
        // Only WQL is accepted; a call with a missing argument is neither logged nor answered.
        if (!out || !query || !language || std::wstring(language) != L"WQL")
            return WBEM_E_INVALID_PARAMETER;
        *out = nullptr;
        const std::wstring text(query);
        std::lock_guard<std::mutex> guard(s_->lock);
        // Each call past the argument check is logged before the failure checks, so a query failed
        // through fail() still shows up in queries().
        s_->queries.push_back(text);
        std::vector<Properties> rows;
        const std::wstring like = L"SELECT * FROM Win32_PnPEntity WHERE Name LIKE '%";
        const std::wstring associators = L"ASSOCIATORS OF {Win32_PnPEntity.DeviceID='";
        const std::wstring resources = L"'} WHERE ResultClass = Win32_PortResource";
        // The size check asks for at least one character between '% and %', so LIKE '%%' misses
        // this branch and ends as an empty answer under the general SELECT * FROM case.
        if (StartsWith(text, like) && text.size() > like.size() + 2 && text.compare(text.size() - 2, 2, L"%'") == 0) {
            if (s_->failing == FakeWmi::Step::PortQuery)
                return WBEM_E_FAILED;
            // LIKE compares without case.
            const std::wstring part = Lower(text.substr(like.size(), text.size() - like.size() - 2));
            for (const FakeWmiEntity& e : s_->entities) {
                // Every matching entity gives a row, in list order, so duplicate entities appear
                // twice.
                if (Lower(e.Name).find(part) != std::wstring::npos)
                    rows.push_back(EntityRow(e));
            }
        } else if (StartsWith(text, associators) && text.size() > associators.size() + resources.size() &&
                   text.compare(text.size() - resources.size(), resources.size(), resources) == 0) {
            if (s_->failing == FakeWmi::Step::AssociatorQuery)
                return WBEM_E_FAILED;
            // The device id between the quotes comes escaped as in a WQL literal. After Unquoted
            // it must equal DeviceID exactly, and an entity with neither address gives no row.
            const std::wstring id = Unquoted(
                text.substr(associators.size(), text.size() - associators.size() - resources.size()));
            for (const FakeWmiEntity& e : s_->entities) {
                if (e.DeviceID == id && !(e.StartingAddress.empty() && e.EndingAddress.empty()))
                    rows.push_back({{L"StartingAddress", e.StartingAddress}, {L"EndingAddress", e.EndingAddress}});
            }
        } else if (text == L"SELECT * FROM Win32_PnPEntity") {
            for (const FakeWmiEntity& e : s_->entities)
                rows.push_back(EntityRow(e));
        } else if (!StartsWith(text, L"SELECT * FROM ")) {
            return WBEM_E_INVALID_QUERY;
        }
        *out = new Rows(std::move(rows));
        return S_OK;
    }

    // IClientSecurity: what CoSetProxyBlanket asks.
    HRESULT STDMETHODCALLTYPE QueryBlanket(IUnknown*, DWORD*, DWORD*, OLECHAR**, DWORD*, DWORD*, void**,
                                           DWORD*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetBlanket(IUnknown*, DWORD, DWORD, OLECHAR*, DWORD, DWORD, void*, DWORD) override
    {
        // The only IClientSecurity call answered; it gives E_ACCESSDENIED while the ProxyBlanket
        // step is set to fail.
        return Failing(s_, FakeWmi::Step::ProxyBlanket) ? E_ACCESSDENIED : S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyProxy(IUnknown*, IUnknown**) override { return E_NOTIMPL; }

    // Nothing else is asked of the services.
    HRESULT STDMETHODCALLTYPE OpenNamespace(const BSTR, LONG, IWbemContext*, IWbemServices**,
                                            IWbemCallResult**) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE CancelAsyncCall(IWbemObjectSink*) override { return WBEM_E_NOT_SUPPORTED; }
    HRESULT STDMETHODCALLTYPE QueryObjectSink(LONG, IWbemObjectSink**) override { return WBEM_E_NOT_SUPPORTED; }
    HRESULT STDMETHODCALLTYPE GetObject(const BSTR, LONG, IWbemContext*, IWbemClassObject**,
                                        IWbemCallResult**) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE GetObjectAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE PutClass(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE PutClassAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DeleteClass(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DeleteClassAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE CreateClassEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE CreateClassEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE PutInstance(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE PutInstanceAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DeleteInstance(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DeleteInstanceAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE CreateInstanceEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE CreateInstanceEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE ExecQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE ExecNotificationQuery(const BSTR, const BSTR, LONG, IWbemContext*,
                                                    IEnumWbemClassObject**) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE ExecNotificationQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*,
                                                         IWbemObjectSink*) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE ExecMethod(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                                         IWbemClassObject**, IWbemCallResult**) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE ExecMethodAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                                              IWbemObjectSink*) override
    {
        return WBEM_E_NOT_SUPPORTED;
    }

private:
    std::shared_ptr<Shared> s_;
};

class Locator : public Com<IWbemLocator>
{
public:
    explicit Locator(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR space, const BSTR, const BSTR, const BSTR, LONG, const BSTR,
                                            IWbemContext*, IWbemServices** out) override
    {
        if (!out)
            return WBEM_E_INVALID_PARAMETER;
        *out = nullptr;
        // The namespace is compared without case, so \\.\ROOT\CIMV2 is accepted too; a failing
        // ConnectServer step looks the same as a wrong namespace.
        if (Failing(s_, FakeWmi::Step::ConnectServer) || !space || Lower(space) != L"\\\\.\\root\\cimv2")
            return WBEM_E_INVALID_NAMESPACE;
        *out = new Services(s_);
        return S_OK;
    }

private:
    std::shared_ptr<Shared> s_;
};

class Factory : public Com<IClassFactory>
{
public:
    explicit Factory(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        // Aggregation is refused before the failure check, so it wins even when CreateInstance is
        // set to fail.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        if (Failing(s_, FakeWmi::Step::CreateInstance)) {
            if (out)
                *out = nullptr;
            return E_OUTOFMEMORY;
        }
        return Hand(new Locator(s_), iid, out);
    }
    // Locking the server has nothing to keep alive here, so it just succeeds.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    std::shared_ptr<Shared> s_;
};

} // namespace

FakeWmi::FakeWmi(std::vector<FakeWmiEntity> entities) : shared_(std::make_shared<Shared>())
{
    shared_->entities = std::move(entities);
    // The factory shares shared_ with the FakeWmi, so steps set later reach every object made from
    // it.
    Factory* factory = new Factory(shared_);
    DWORD cookie = 0;
    // cookie_ is only set when registration succeeds, so otherwise registered() reports false and
    // the destructor revokes nothing.
    if (SUCCEEDED(CoRegisterClassObject(CLSID_WbemLocator, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie)))
        cookie_ = cookie;
    // Drops the reference the factory was made with; a successful registration holds its own, so
    // the factory lives until CoRevokeClassObject.
    factory->Release();
}

FakeWmi::~FakeWmi()
{
    // Revoking only stops new locators; objects already handed out keep the shared block alive
    // through their own shared_ptr.
    if (cookie_)
        CoRevokeClassObject(cookie_);
}

bool FakeWmi::registered() const
{
    return cookie_ != 0;
}

void FakeWmi::fail(Step step)
{
    std::lock_guard<std::mutex> guard(shared_->lock);
    // Setting a step replaces the one before, so one step fails at a time.
    shared_->failing = step;
}

std::vector<std::wstring> FakeWmi::queries() const
{
    std::lock_guard<std::mutex> guard(shared_->lock);
    // Returns a copy taken under the lock, so the caller can read it while queries keep arriving.
    return shared_->queries;
}
