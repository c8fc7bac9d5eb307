#pragma once
// IUnknown done once for the fake COM objects of the port fixtures.
#include <objbase.h>

#include <atomic>

template <typename First, typename... Rest>
class ComObject : public First, public Rest...
{
public:
    virtual ~ComObject() = default;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG r = --refs_;
        if (r == 0)
            delete this;
        return r;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, __uuidof(IUnknown)))
            *out = static_cast<First*>(this);
        match<First, Rest...>(iid, out);
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

private:
    template <typename I, typename... More>
    void match(REFIID iid, void** out)
    {
        if (!*out && IsEqualIID(iid, __uuidof(I)))
            *out = static_cast<I*>(this);
        if constexpr (sizeof...(More) > 0)
            match<More...>(iid, out);
    }
    std::atomic<ULONG> refs_{1};
};

// Hands a new object out under the interface asked for, dropping the
// reference it was made with.
template <typename T>
HRESULT HandOut(T* object, REFIID iid, void** out)
{
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}
